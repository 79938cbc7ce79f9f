#pragma once

#include "records.h"

namespace zvmp::cmmb {

/// The level of a sample is the `kCmmbAccess` value of its service.
class Sample final : public ComObject<ICmmbMediaSample> {
 public:
  explicit Sample(CmmbSampleKind kind = CmmbSampleKind::kMedia, ByteSpan bytes = {}, bool after_break = false,
                  uint32_t level = kCmmbAccessFree)
      : kind_(kind), bytes_(ToBytes(bytes)), after_break_(after_break), level_(level) {}

  HRESULT GetData(const uint8_t** out) override { return Give(out, bytes_.data()); }
  HRESULT GetSize(uint32_t* out) override { return Give(out, static_cast<uint32_t>(bytes_.size())); }
  HRESULT GetType(CmmbSampleKind* out) override { return Give(out, kind_); }
  HRESULT GetFlag(uint32_t* out) override { return Give(out, after_break_); }
  HRESULT GetLevel(uint32_t* out) override { return Give(out, level_); }
  HRESULT SetValues(uint32_t, uint32_t) override { return E_NOTIMPL; }
  HRESULT SetType(CmmbSampleKind kind) override { return Give(&kind_, kind); }
  HRESULT SetOption(uint32_t) override { return S_OK; }

 private:
  CmmbSampleKind kind_;
  const Bytes bytes_;
  const bool after_break_;
  const uint32_t level_;
};

}  // namespace zvmp::cmmb
