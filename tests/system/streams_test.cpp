// zvtv on ATSC, T-DMB, files and URLs, with the real engine.

#include <gmock/gmock.h>

#include "broadcast/clip.h"
#include "platform/text.h"
#include "support/captures.h"
#include "support/http_server.h"
#include "system/zvtv.h"

namespace zvmp::test {
namespace {

void ExpectPictures(const std::vector<std::string>& arguments) {
  const Outcome played = RunZvtv(arguments);
  EXPECT_EQ(played.status, 0) << arguments[1] << ": " << played.err;
  EXPECT_THAT(played.out, testing::HasSubstr("video frames of 320x180")) << arguments[1];
}

TEST(AtscCaptures, TheGuideListsTheChannelsThatHaveAPmtWithTheirTitles) {
  SKIP_WITHOUT_CAPTURES();
  for (const char* file : {"atsc-us-kulx.ts", "atsc-us-wgbh.ts"}) {
    SCOPED_TRACE(file);
    Capture capture = ReadCapture(file);
    std::erase_if(capture.services, [](const CapturedService& service) { return !service.pcr_pid; });
    if (capture.services.empty()) continue;
    const Outcome guide = RunZvtv({"guide", "atsc", CapturePath(file), "--json"});
    ASSERT_EQ(guide.status, 0) << guide.err;
    const auto listed = guide.Services();
    EXPECT_EQ(listed.size(), capture.services.size());
    for (const CapturedService& expected : capture.services) {
      const auto service = std::ranges::find(listed, expected.service_id, &ListedService::service_id);
      ASSERT_NE(service, listed.end()) << expected.service_id;
      EXPECT_EQ(service->channel, Format("%u.%u", expected.major, expected.minor));
      for (const CapturedEvent& event : capture.sample_events) {
        if (event.source_id != expected.source_id) continue;
        EXPECT_THAT(service->programs,
                    testing::Contains(testing::Field(&ListedService::Program::title, ToUtf8(event.title))));
      }
    }
  }
}

TEST(AtscDemo, Plays) { ExpectPictures({"play", "atsc", "--seconds", "1"}); }

TEST(Open, PlaysARecordingOfTheTdmbDemo) {
  const TempFolder out;
  ExpectPictures({"play", "t-dmb", "--seconds", "1", "--record", "--out", out.Path()});
  ASSERT_EQ(out.Files().size(), 1u);
  ExpectPictures({"open", out / out.Files()[0], "--seconds", "1"});
}

TEST(Open, PlaysAnMp4FromAFileAndFromAServer) {
  unsetenv("http_proxy");
  const TempFolder folder;
  broadcast::WriteClip({}, folder / "clip.mp4");
  ExpectPictures({"open", folder / "clip.mp4", "--seconds", "1"});
  const HttpServer server(ReadFile(folder / "clip.mp4"));
  ExpectPictures({"open", ToUtf8(server.Url("file.mp4")), "--seconds", "1"});
  EXPECT_EQ(RunZvtv({"open", ToUtf8(server.Url("missing.mp4"))}).status, 1);
  EXPECT_EQ(RunZvtv({"open", folder / "missing.mp4"}).status, 1);
}

}  // namespace
}  // namespace zvmp::test
