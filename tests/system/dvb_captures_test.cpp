// zvtv on off-air captures, against what independent decoders read in them.

#include <gmock/gmock.h>

#include "platform/text.h"
#include "support/captures.h"
#include "system/zvtv.h"

namespace zvmp::test {
namespace {

class DvbCapture : public testing::TestWithParam<const char*> {};

// The expected values come from the record that ReadCapture returns, the actual ones from the JSON
// that zvtv prints for the same file.
TEST_P(DvbCapture, TheGuideListsTheServicesThatHaveAPmtWithTheirTitles) {
  const std::string file = std::string("dvbt-") + GetParam() + ".ts";
  Capture capture = ReadCapture(file);
  // A service that carries only data is not listed.
  std::erase_if(capture.services, [](const CapturedService& service) {
    // One listed stream type is enough to keep a service: types 0x06 and 0x1B stay for the 0x1B,
    // while 0x06 alone is erased.
    return std::ranges::none_of(service.streams, [](const CapturedStream& stream) {
      return std::ranges::count(std::array{0x02u, 0x03u, 0x04u, 0x0Fu, 0x11u, 0x1Bu}, stream.stream_type) > 0;
    });
  });

  const Outcome guide = RunZvtv({"guide", "dvb-t", CapturePath(file), "--json"});
  // With every service erased above, guide has to fail, and there is no JSON to compare.
  if (capture.services.empty()) {
    EXPECT_EQ(guide.status, 1);
    EXPECT_EQ(guide.err, "zvtv: no services\n");
    return;
  }
  ASSERT_EQ(guide.status, 0) << guide.err;
  const auto listed = guide.Services();
  // Together with the search for each expected service below, equal sizes rule out extra ones. A
  // mismatch does not stop the test, so the loop can still name the missing service.
  EXPECT_EQ(listed.size(), capture.services.size());
  for (const CapturedService& expected : capture.services) {
    const auto service = std::ranges::find(listed, expected.service_id, &ListedService::service_id);
    ASSERT_NE(service, listed.end()) << expected.service_id;
    EXPECT_EQ(service->name, ToUtf8(expected.name.value()));
    EXPECT_EQ(service->programs.size(), expected.distinct_events);
    EXPECT_THAT(service->programs, testing::Each(testing::Field(&ListedService::Program::title, testing::Ne(""))));
    // Checked in one direction: a listed component must be in the capture, but a captured stream
    // need not be listed.
    for (const auto& [pid, category] : service->components) {
      EXPECT_THAT(expected.streams, testing::Contains(testing::Field(&CapturedStream::pid, pid)));
    }
    // The samples cover the whole capture, so those of other services are skipped.
    for (const CapturedEvent& event : capture.sample_events) {
      if (event.service_id != expected.service_id) continue;
      const auto program = std::ranges::find(service->programs, event.event_id, &ListedService::Program::id);
      ASSERT_NE(program, service->programs.end()) << ToUtf8(event.title);
      EXPECT_EQ(program->title, ToUtf8(event.title));
      EXPECT_EQ(program->seconds, event.duration.count());
    }
  }
}

// All but Italy lack some of the tables, for which the scan waits until its time is up.
INSTANTIATE_TEST_SUITE_P(All, DvbCapture, testing::Values("czech", "france", "hungary-eit", "italy", "taiwan"));

}  // namespace
}  // namespace zvmp::test
