/*
 * Implements the program calls that check their input or hand out stored data, and the search for
 * the program now on air.
 */
#include "guide/program.h"

namespace zvmp {

HRESULT CTVProgram::EnumSchedules(IEnumTVSchedules** out) {
  return StoreNew<CEnumTVSchedules>(out, this, schedules_);
}

// Hands out a pointer into the program's own storage, valid until the next SetValues or the
// program's end; null when the count is 0.
HRESULT CTVProgram::GetValues(ProgramValues* out) {
  return StoreOut(out, {static_cast<uint32_t>(values_.size()), values_.empty() ? nullptr : values_.data()},
                  E_INVALIDARG);
}

HRESULT CTVProgram::GetGenreText(char16_t* buffer, uint32_t* length) {
  if (buffer == nullptr || length == nullptr) return E_POINTER;
  if (genre_) return StoreText(*genre_, buffer, length);
  *length = 0;
  return E_FAIL;
}

HRESULT CTVProgram::SetName(const char16_t* text, uint32_t length) {
  return length != 0 ? AssignText(name_, text, length) : E_POINTER;
}

HRESULT CTVProgram::SetDescription(const char16_t* text, uint32_t length) {
  return length != 0 ? AssignText(description_, text, length) : E_POINTER;
}

// Copies the numbers, so the caller may free its array at once. A null array with count 0 is
// accepted and clears the list.
HRESULT CTVProgram::SetValues(const ProgramValues* values) {
  if (values == nullptr || (values->values == nullptr && values->count != 0)) return E_POINTER;
  return Guarded([&] { return Assign(values_, std::vector(values->values, values->values + values->count)); });
}

// Starts where the enumerator stands, without a reset, and leaves it just behind the match, so a
// second call searches on from there.
ComPtr<ITVProgram> FindPresentProgram(IEnumTVPrograms* programs) {
  while (auto program = NextItem(programs)) {
    const auto schedule = FirstSchedule(*program);
    if (schedule && ValueOf(*schedule, &ITVSchedule::GetState) == kSchedulePresent) return program;
  }
  return nullptr;
}

}  // namespace zvmp
