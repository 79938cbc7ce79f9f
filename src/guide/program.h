// Programs and their schedules. Both are filled before a service lists them and only read afterwards, so they have
// no lock.
#pragma once

#include <atomic>

#include "guide/enumerator.h"

namespace zvmp {

// Stores programs and their schedules as plain values behind COM interfaces. A program keeps its
// schedules in an ObjectList, which has a lock of its own, while the other fields are read and
// written directly. The filler creates a schedule from a ScheduleValues or through its setters,
// adds it to a program and then lists the program. Readers reach the schedules by index or
// enumerator, and FindPresentProgram looks at the first one only, so the order of adding matters.
struct ScheduleValues {
  uint32_t id = kNoId;
  SYSTEMTIME start;
  SYSTEMTIME end;
  // Stored as given: changing the start or the end does not recompute it, so whoever sets one must
  // keep the three in step.
  SYSTEMTIME duration;
  // By default a schedule is not the present one, so FindPresentProgram passes it over until a
  // state is set.
  uint32_t state = kScheduleOther;
};

class CTVSchedule final : public ComObject<ITVSchedule> {
 public:
  explicit CTVSchedule(const ScheduleValues& values = {})
      : ComExtension(u"Zelvan CTVSchedule Class"), values_(values) {}

  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT GetStart(SYSTEMTIME* out) override { return StoreOut(out, values_.start); }
  HRESULT GetEnd(SYSTEMTIME* out) override { return StoreOut(out, values_.end); }
  HRESULT GetDuration(SYSTEMTIME* out) override { return StoreOut(out, values_.duration); }
  HRESULT GetId(uint32_t* out) override { return StoreOut(out, values_.id); }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT GetState(uint32_t* out) override { return StoreOut(out, values_.state); }
  HRESULT SetId(uint32_t id) override { return Assign(values_.id, id); }
  HRESULT SetStart(SYSTEMTIME time) override { return Assign(values_.start, time); }
  HRESULT SetEnd(SYSTEMTIME time) override { return Assign(values_.end, time); }
  HRESULT SetDuration(SYSTEMTIME time) override { return Assign(values_.duration, time); }
  HRESULT SetState(uint32_t state) override { return Assign(values_.state, state); }

 private:
  ScheduleValues values_;
};

class CTVProgram final : public ComObject<ITVProgram> {
 public:
  CTVProgram() : ComExtension(u"Zelvan CTVProgram Class") {}

  HRESULT GetId1(uint32_t* out) override { return StoreOut(out, id1_); }
  HRESULT GetId2(uint32_t* out) override { return StoreOut(out, id2_); }
  HRESULT GetName(char16_t* buffer, uint32_t* length) override { return StoreOptionalText(name_, buffer, length); }
  HRESULT GetDescription(char16_t* buffer, uint32_t* length) override {
    return StoreOptionalText(description_, buffer, length);
  }
  HRESULT EnumSchedules(IEnumTVSchedules** out) override;
  HRESULT GetInfo(GuideProgramInfo* out) override { return StoreOut(out, info_, E_INVALIDARG); }
  HRESULT GetScrambled(uint8_t* out) override { return StoreOut(out, scrambled_, E_INVALIDARG); }
  HRESULT GetValues(ProgramValues* out) override;
  HRESULT GetText3(char16_t* buffer, uint32_t* length) override {
    return StoreOptionalText(text3_, buffer, length);
  }
  HRESULT GetGenreText(char16_t* buffer, uint32_t* length) override;
  HRESULT GetServiceKey(uint32_t* out) override { return StoreOut(out, service_key_); }
  HRESULT Reserved() override { return E_NOTIMPL; }

  HRESULT SetServiceKey(uint32_t key) override { return Assign(service_key_, key); }
  HRESULT SetId1(uint32_t id) override { return Assign(id1_, id); }
  HRESULT SetId2(uint32_t id) override { return Assign(id2_, id); }
  HRESULT SetName(const char16_t* text, uint32_t length) override;
  HRESULT SetDescription(const char16_t* text, uint32_t length) override;
  // Copies the structure, so the caller keeps its own; null changes nothing.
  HRESULT SetInfo(const GuideProgramInfo* info) override { return info ? Assign(info_, *info) : E_INVALIDARG; }
  HRESULT SetScrambled(uint8_t scrambled) override { return Assign(scrambled_, scrambled); }
  HRESULT SetValues(const ProgramValues* values) override;
  HRESULT SetText3(const char16_t* text) override { return AssignText(text3_, text); }
  HRESULT SetGenreText(const char16_t* text) override { return AssignText(genre_, text); }

  // Constant, so added or removed schedules do not show in it.
  uint32_t GetScheduleStamp() override { return 0; }
  int32_t GetScheduleCount() override { return schedules_.Count(); }
  // Detach hands the reference to the caller, who must release it. An index outside the list gives
  // null; the list takes 64-bit indexes, so 0xFFFFFFFF does not turn into -1.
  ITVSchedule* GetSchedule(uint32_t index) override { return schedules_.At(index).Detach(); }
  // Appends and answers the new count. Null is not added, and a schedule added twice is listed
  // twice.
  int32_t AddSchedule(ITVSchedule* schedule) override { return schedules_.Insert(schedule); }
  // The old list comes back from Exchange and dies at the end of this statement, so the schedules
  // are released outside the list's lock.
  void RemoveAllSchedules() override { schedules_.Exchange({}); }
  uint8_t GetChanged() override { return changed_; }
  void SetChanged(uint8_t changed) override { changed_ = changed; }

 private:
  // Starts at 0, unlike the two ids below, which start at kNoId.
  uint32_t service_key_ = 0;
  uint32_t id1_ = kNoId;
  uint32_t id2_ = kNoId;
  // This flag and the next are atomic, so they can be written while another thread reads a listed
  // program; the plain fields cannot.
  std::atomic<uint8_t> scrambled_ = 0;
  std::atomic<uint8_t> changed_ = 0;
  OptionalText name_;
  OptionalText description_;
  OptionalText text3_;
  OptionalText genre_;
  ObjectList<ITVSchedule> schedules_;
  // GetValues points into this vector, so replacing it ends the pointers given out before.
  std::vector<uint32_t> values_;
  GuideProgramInfo info_;
};

/// Null when the program has none.
inline ComPtr<ITVSchedule> FirstSchedule(ITVProgram& program) {
  // GetSchedule already gave a reference, so it is adopted; taking another would leak the
  // schedule.
  return ComPtr<ITVSchedule>::Adopt(program.GetSchedule(0));
}

/// The next program whose first schedule is the present one; null when there is none.
ComPtr<ITVProgram> FindPresentProgram(IEnumTVPrograms* programs);

}  // namespace zvmp
