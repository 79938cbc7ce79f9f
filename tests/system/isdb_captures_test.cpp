// zvtv on off-air ISDB captures, against what independent decoders read in them.

#include <gmock/gmock.h>

#include "platform/text.h"
#include "support/captures.h"
#include "system/zvtv.h"

namespace zvmp::test {
namespace {

// One capture read as one standard. The same file can appear twice, as isdbt-japan.ts does: isdb-t
// must list 0x4800 and 0x4980, 1seg only 0x4980.
struct IsdbCase {
  const char* file;
  const char* standard;
  const char* country;
  // Service ids with their channel numbers, in the order in which the guide must list them. An
  // empty list means that zvtv must find no services.
  std::vector<std::pair<uint32_t, std::string>> ids_and_channels;

  friend void PrintTo(const IsdbCase& c, std::ostream* out) { *out << c.file << "/" << c.standard; }
};

class IsdbCapture : public testing::TestWithParam<IsdbCase> {};

TEST_P(IsdbCapture, TheGuideListsTheServicesWithTheirNumbersAndTitles) {
  const auto& [file, standard, country, ids_and_channels] = GetParam();
  const Capture capture = ReadCapture(file);
  const Outcome guide = RunZvtv({"guide", standard, CapturePath(file), "--country", country, "--json"});
  EXPECT_THAT(guide.litter, testing::IsEmpty());
  // Only the error text is checked here, and it must match in full. Returning now keeps the status
  // check below from applying to a capture without services.
  if (ids_and_channels.empty()) {
    EXPECT_EQ(guide.err, "zvtv: no services\n");
    return;
  }
  ASSERT_EQ(guide.status, 0) << guide.err;

  std::vector<std::pair<uint32_t, std::string>> listed;
  for (const ListedService& service : guide.Services()) {
    listed.emplace_back(service.service_id, service.channel);
    // The lookup goes from the guide to the capture, so a service that is only in the capture
    // passes unnoticed here; the comparison of the whole list at the end decides which ones must
    // appear. The assertion guards the dereferences that follow.
    const auto expected = std::ranges::find(capture.services, service.service_id, &CapturedService::service_id);
    ASSERT_NE(expected, capture.services.end());
    EXPECT_EQ(service.name, ToUtf8(expected->name.value()));
    EXPECT_EQ(service.programs.size(), expected->distinct_events);
    // The samples cover the services of the whole capture, so those of other services are skipped.
    // Each remaining one must be found by its event id.
    for (const CapturedEvent& event : capture.sample_events) {
      if (event.service_id != service.service_id) continue;
      const auto program = std::ranges::find(service.programs, event.event_id, &ListedService::Program::id);
      ASSERT_NE(program, service.programs.end()) << ToUtf8(event.title);
      EXPECT_EQ(program->title, ToUtf8(event.title));
      EXPECT_EQ(program->seconds, event.duration.count());
    }
  }
  EXPECT_EQ(listed, ids_and_channels);
}

// Japan's second full-segment service has the first one's components, and so is only in its bundle. The partial
// stream has no PMT.
INSTANTIATE_TEST_SUITE_P(
    All, IsdbCapture,
    testing::Values(IsdbCase{"isdbt-japan.ts", "isdb-t", "81", {{0x4800, "011"}, {0x4980, "611"}}},
                    IsdbCase{"isdbt-japan.ts", "1seg", "81", {{0x4980, "611"}}},
                    IsdbCase{"isdbtb-brazil.ts", "isdb-t", "55", {{0x5C20, "07.01"}, {0x5C38, "07.31"}}},
                    IsdbCase{"isdbtb-brazil.ts", "1seg", "55", {{0x5C38, "07.31"}}},
                    IsdbCase{"isdbt-japan-sit.ts", "isdb-t", "81", {}}));

}  // namespace
}  // namespace zvmp::test
