// The demultiplexer module.

#include <cstddef>
#include <cstring>
#include <deque>

#include "records.h"

namespace zvmp::cmmb {
namespace {

/// More than this without a whole record is taken for damage.
constexpr size_t kLargestRecord = 1 << 20;

class Demux final : public ComObject<ICmmbDemux> {
 public:
  HRESULT SetParam(uint32_t, const void*, uint32_t) override { return S_OK; }
  HRESULT SetCallbacks(const CmmbDemuxCallbacks* callbacks, void* context) override {
    if (callbacks == nullptr) return E_POINTER;
    report_ = callbacks->data;
    context_ = context;
    return S_OK;
  }
  HRESULT SetEsgCallback(const CmmbDemuxEsgCallback*, void*) override { return S_OK; }

  HRESULT Write(const uint8_t* data, uint32_t size, bool after_break) override {
    if (data == nullptr || report_ == nullptr) return E_POINTER;
    return Guarded([&] {
      if (after_break || pending_.size() > kLargestRecord) pending_.clear();
      Append(pending_, {data, size});
      ByteSpan rest = pending_;
      while (auto record = TakeRecord(rest)) {
        if (record->kind == kMultiplex) ReportMultiplex(Reader(record->body));
        // Our guide decoder takes the span itself (see its FeedData).
        if (record->kind == kGuide) report_(context_, kCmmbDemuxGuide, &record->body, sizeof(ByteSpan));
        if (record->kind == kAlerts) ReportAlerts(Reader(record->body));
      }
      pending_ = ToBytes(rest);
      return S_OK;
    });
  }

 private:
  void ReportMultiplex(Reader in) {
    CmmbMultiplexRecord record;
    record.frequency = in.Number(4);
    record.network_id = in.Number(2);
    record.multiplex_id = in.Number(2);
    record.time = in.Time();
    if (in.Ok()) report_(context_, kCmmbDemuxMultiplex, &record, sizeof record);
  }

  void ReportAlerts(Reader in) {
    std::deque<std::u16string> texts;
    Bytes table(offsetof(CmmbEmergencyTable, first));
    uint32_t count = 0;
    while (!in.Rest().empty()) {
      CmmbEmergencyEntry entry = {.id = in.Number(4),
                                  .type = in.Number(4),
                                  .level = in.Number(1),
                                  .start = in.Time(),
                                  .duration = in.Number(4)};
      const std::u16string& text = texts.emplace_back(in.Text());
      if (!in.Ok()) break;
      entry.text = text.c_str();
      entry.text_length = static_cast<uint32_t>(text.size());
      Append(table, {reinterpret_cast<const uint8_t*>(&entry), sizeof entry});
      ++count;
    }
    std::memcpy(table.data(), &count, sizeof count);
    report_(context_, kCmmbDemuxEmergency, table.data(), static_cast<uint32_t>(table.size()));
  }

  CmmbDataFunction* report_ = nullptr;
  void* context_ = nullptr;
  Bytes pending_;
};

}  // namespace
}  // namespace zvmp::cmmb

zvmp::HRESULT zvmp::CoCreateDemuxCMMB(const GUID& iid, void** out) { return CreateInstance<cmmb::Demux>(iid, out); }
