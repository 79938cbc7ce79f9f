// The logo of a service.
#pragma once

#include "framework/lock.h"
#include "platform/bytes.h"
#include "zvmp/com_object.h"
#include "zvmp/guide.h"

namespace zvmp {

class CServiceLogo final : public ComObject<IServiceLogo, IServiceLogoSetup> {
 public:
  explicit CServiceLogo(uint32_t format = kLogoFormatNone, Bytes data = {});

  HRESULT GetFormat(uint32_t* out) override;
  HRESULT GetSize(uint32_t* out) override;
  HRESULT GetData(void* buffer, uint32_t* size) override;

  HRESULT SetFormat(uint32_t format) override;
  HRESULT SetData(const void* data, uint32_t size) override;
  HRESULT CopyFrom(IServiceLogo* source) override;

  /// S_OK when both have data, and the same format and bytes; otherwise S_FALSE.
  HRESULT Compare(IServiceLogo* other);

 private:
  struct Content {
    uint32_t format = kLogoFormatNone;
    Bytes data;

    friend bool operator==(const Content&, const Content&) = default;
  };

  static HRESULT Read(IServiceLogo& logo, Content& content);

  std::mutex mutex_;
  Content content_;
};

}  // namespace zvmp
