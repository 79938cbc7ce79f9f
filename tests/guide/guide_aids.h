// Small ways to make and read the guide's objects.
#pragma once

#include <gmock/gmock.h>

#include "guide/program_guide.h"
#include "guide/tv_service.h"
#include "support/event_log.h"

namespace zvmp::test {

// The state goes on the program's single schedule, not on the program itself, and the schedule
// takes the same id.
inline ComPtr<CTVProgram> MakeProgram(uint32_t id, uint32_t state, uint32_t rating = 0) {
  auto program = MakeObject<CTVProgram>();
  program->SetId1(id);
  const GuideProgramInfo info = {.rating = rating};
  program->SetInfo(&info);
  program->AddSchedule(MakeObject<CTVSchedule>(ScheduleValues{.id = id, .state = state}).Get());
  return program;
}

template <typename Service = CTVService>
ComPtr<Service> MakeService(uint32_t number, const char16_t* name = u"Name") {
  auto service = MakeObject<Service>();
  service->SetNumber(number);
  service->SetText2(name, kMaxPath);
  return service;
}

/// What `getter` gives for each of the objects.
template <typename Objects, typename Getter>
auto Each(const Objects& objects, Getter getter) {
  // The front element stands only inside decltype and is not evaluated, so an empty list gives an
  // empty vector.
  std::vector<decltype(ValueOf(*objects.front(), getter))> values;
  for (const auto& object : objects) values.push_back(ValueOf(*object, getter));
  return values;
}

// Reading starts where the enumerator stands: after a skip of one over 1, 2, 3 the answer is 2, 3.
inline std::vector<uint32_t> Numbers(IEnumTVServices* services) {
  return Each(RemainingItems(services), &ITVService::GetNumber);
}
inline std::vector<uint32_t> Numbers(CProgramGuide& guide) {
  return Numbers(ObjectOf(guide, &IProgramGuide::EnumServices).Get());
}

// Release returns the count that is left once the AddRef is undone. The caller's own pointer is
// included, so 1 means that nobody else holds the object.
inline uint32_t References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

}  // namespace zvmp::test
