// The guide decoder module. It keeps its guide in memory only.

#include <array>
#include <map>

#include "records.h"

namespace zvmp::cmmb {
namespace {

class GuideDecoder final : public ComObject<ICmmbEsgCtrl> {
 public:
  HRESULT SetCallback(CmmbEsgFunction* function, void* context) override {
    report_ = function;
    context_ = context;
    return S_OK;
  }
  HRESULT SetCurrentMultiplex(uint32_t frequency_mhz, uint32_t network_id, uint32_t multiplex_id) override {
    return Give(&current_, {frequency_mhz, network_id, multiplex_id});
  }

  /// Our demultiplexer hands over the `ByteSpan` of a guide record's body.
  HRESULT FeedData(const void* data) override {
    if (data == nullptr) return E_POINTER;
    return Guarded([&] {
      Reader in(*static_cast<const ByteSpan*>(data));
      const uint32_t service_id = in.Number(2);
      if (!in.Ok()) return E_INVALIDARG;
      Schedule& schedule = schedules_[KeyOf(current_, service_id)];
      if (std::ranges::equal(schedule.coded, in.Rest())) return S_FALSE;
      schedule = {ToBytes(in.Rest())};
      while (in.Ok() && !in.Rest().empty()) {
        CmmbProgramRecord program = {
            .id = in.Number(4), .service_key = service_id, .start = in.Time(), .duration = in.Number(4)};
        CopyText(in.Text(), program.name);
        if (in.Ok()) schedule.programs.push_back(program);
      }
      CmmbMultiplexKey updated = current_;
      const uint32_t count = 1;
      if (report_ != nullptr) report_(context_, kCmmbEsgUpdated, &updated, &count);
      return S_OK;
    });
  }

  HRESULT GetProgramCount(const CmmbMultiplexKey& multiplex, uint32_t service_id, uint32_t* count) override {
    const auto found = schedules_.find(KeyOf(multiplex, service_id));
    return found != schedules_.end() ? Give(count, static_cast<uint32_t>(found->second.programs.size())) : E_FAIL;
  }
  HRESULT GetProgram(const CmmbMultiplexKey& multiplex, uint32_t service_id, uint32_t index,
                     CmmbProgramRecord* out) override {
    const auto found = schedules_.find(KeyOf(multiplex, service_id));
    if (found == schedules_.end() || index >= found->second.programs.size()) return E_INVALIDARG;
    return Give(out, found->second.programs[index]);
  }

  HRESULT Reset(uint32_t) override {
    schedules_.clear();
    return S_OK;
  }
  HRESULT Request(uintptr_t, uintptr_t) override { return E_NOTIMPL; }
  HRESULT SetFolder(const char16_t*) override { return S_OK; }
  HRESULT SetState(CmmbEsgState) override { return S_OK; }

 private:
  using Key = std::array<uint32_t, 4>;
  struct Schedule {
    Bytes coded;
    std::vector<CmmbProgramRecord> programs;
  };

  static Key KeyOf(const CmmbMultiplexKey& multiplex, uint32_t service_id) {
    return {multiplex.frequency_mhz, multiplex.network_id, multiplex.multiplex_id & 0xFF, service_id};
  }

  CmmbEsgFunction* report_ = nullptr;
  void* context_ = nullptr;
  CmmbMultiplexKey current_;
  std::map<Key, Schedule> schedules_;
};

}  // namespace
}  // namespace zvmp::cmmb

zvmp::HRESULT zvmp::CoCreateCmmbEsgCtrl(const GUID& iid, void** out) {
  return CreateInstance<cmmb::GuideDecoder>(iid, out);
}
