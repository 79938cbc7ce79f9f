// zvtv on ATSC, T-DMB, files and URLs, with the real engine.

#include <gmock/gmock.h>

#include "broadcast/clip.h"
#include "broadcast/demo/demo.h"
#include "broadcast/demo/stations.h"
#include "platform/text.h"
#include "support/captures.h"
#include "support/event_log.h"
#include "support/http_server.h"
#include "system/zvtv.h"

namespace zvmp::test {
namespace {

// The arguments need at least two entries, as the second, the system or the medium, labels a
// failure. Both checks let the caller go on after one fails.
void ExpectPictures(const std::vector<std::string>& arguments) {
  const Outcome played = RunZvtv(arguments);
  EXPECT_EQ(played.status, 0) << arguments[1] << ": " << played.err;
  EXPECT_THAT(played.out, testing::HasSubstr("video frames of 320x180")) << arguments[1];
}

TEST(AtscCaptures, TheGuideListsTheChannelsThatHaveAPmtWithTheirTitles) {
  for (const char* file : {"atsc-us-kulx.ts", "atsc-us-wgbh.ts"}) {
    SCOPED_TRACE(file);
    Capture capture = ReadCapture(file);
    // A service with no PCR PID counts here as one without a PMT, and the guide must leave it out,
    // so it goes before the sizes are compared.
    std::erase_if(capture.services, [](const CapturedService& service) { return !service.pcr_pid; });
    if (capture.services.empty()) continue;
    const Outcome guide = RunZvtv({"guide", "atsc", CapturePath(file), "--json"});
    ASSERT_EQ(guide.status, 0) << guide.err;
    const auto listed = guide.Services();
    // A wrong count does not end the test, so that the loop below can still name the service that
    // is absent.
    EXPECT_EQ(listed.size(), capture.services.size());
    for (const CapturedService& expected : capture.services) {
      const auto service = std::ranges::find(listed, expected.service_id, &ListedService::service_id);
      ASSERT_NE(service, listed.end()) << expected.service_id;
      EXPECT_EQ(service->channel, Format("%u.%u", expected.major, expected.minor));
      // The sample events carry a source id, not a service id, so each is matched through the
      // source id of its channel.
      for (const CapturedEvent& event : capture.sample_events) {
        if (event.source_id != expected.source_id) continue;
        EXPECT_THAT(service->programs,
                    testing::Contains(testing::Field(&ListedService::Program::title, ToUtf8(event.title))));
      }
    }
  }
}

TEST(AtscDemo, Plays) { ExpectPictures({"play", "atsc", "--seconds", "1"}); }

TEST(AtscDemo, TheGuideListsEachVirtualChannelWithTheProgramsOfItsEits) {
  const TempFolder air;
  const broadcast::Time now = broadcast::MakeTime(2026, 1, 31, 20, 40);
  broadcast::WriteDemo("atsc", air.Path(), now);
  const Outcome guide = RunZvtv({"guide", "atsc", air.Path(), "--json"});
  ASSERT_EQ(guide.status, 0) << guide.err;
  const auto listed = guide.Services();
  ASSERT_EQ(listed.size(), 4u);
  for (const broadcast::Station& station : broadcast::Stations()) {
    if (station.radio) continue;
    SCOPED_TRACE(station.name);
    const auto service = std::ranges::find(listed, Format("7.%u", station.number), &ListedService::channel);
    ASSERT_NE(service, listed.end());
    // The name that the guide gives this channel may stand in the list just once, so two channels
    // under one name fail here.
    EXPECT_EQ(std::ranges::count(listed, service->name, &ListedService::name), 1) << service->name;
    // transport_stream_id/0/service key, which is the transport stream id and the program number.
    EXPECT_EQ(service->locator, Format("ATSC://CH14/?1/0/%u", 0x10000 + station.number));
    std::vector<std::string> titles;
    for (const auto& program : service->programs) titles.push_back(program.title);
    // The present program and those after it, as far as the four EITs reach: they begin on the hour before.
    std::vector<std::string> expected;
    // The limit comes to nine hours after now: 20:40 less 3 hours is 17:40, and 12 hours more is
    // 05:40 the next morning. A program that starts then or later is not expected.
    for (const broadcast::Program& program : broadcast::ProgramsOf(station, now)) {
      if (program.start < now - std::chrono::hours(3) + std::chrono::hours(12)) expected.push_back(program.title);
    }
    // A subset, as the guide may list fewer programs than the limit allows. An empty list would
    // pass too, and order does not count, hence the two checks that follow.
    EXPECT_THAT(titles, testing::IsSubsetOf(expected));
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), broadcast::ProgramsOf(station, now).front().title);
  }
}

TEST(Open, PlaysARecordingOfTheTdmbDemo) {
  const TempFolder out;
  ExpectPictures({"play", "t-dmb", "--seconds", "1", "--record", "--out", out.Path()});
  // The folder began empty, so the recording must be its one file; the next line takes the first
  // entry and relies on that.
  ASSERT_EQ(out.Files().size(), 1u);
  ExpectPictures({"open", out / out.Files()[0], "--seconds", "1"});
}

TEST(Open, PlaysAnMp4FromAFileAndFromAServer) {
  // With a proxy set in the environment, requests for the test server could go to that proxy
  // instead.
  unsetenv("http_proxy");
  const TempFolder folder;
  broadcast::WriteClip({}, folder / "clip.mp4");
  ExpectPictures({"open", folder / "clip.mp4", "--seconds", "1"});
  const HttpServer server(ReadFile(folder / "clip.mp4"));
  ExpectPictures({"open", ToUtf8(server.Url("file.mp4")), "--seconds", "1"});
}

TEST(Open, SaysWhySomethingDoesNotOpen) {
  unsetenv("http_proxy");
  const TempFolder folder;
  // The same 5000 bytes under two names: as .mp4 they are reported as unplayable by the engine, as
  // .ts as holding no services.
  WriteFile(folder / "text.mp4", std::string(5000, 'x'));
  WriteFile(folder / "text.ts", std::string(5000, 'x'));
  const HttpServer server(Bytes{});
  const std::string missing = ToUtf8(server.Url("missing.mp4"));
  const struct {
    std::string media;
    std::string why;
  } cases[] = {
      {missing, "the server refuses it, answers an error, or sends no stream"},
      {folder / "text.mp4", "the engine cannot play it"},
      {folder / "text.ts", "it holds no services"},
      {folder / "missing.mp4", "No such file or directory"},
  };
  for (const auto& [media, why] : cases) {
    const Outcome open = RunZvtv({"open", media});
    EXPECT_EQ(open.status, 1) << media;
    // The whole error output must match, so one line and no more is allowed. The medium goes into
    // the pattern as it is, where its dots match any character.
    EXPECT_THAT(open.err, testing::MatchesRegex("zvtv: cannot (open|read) " + media + ": " + why + "\n"));
  }
}

TEST(Open, NoLineNorFileNameHoldsTheUrlsPasswordOrQuery) {
  unsetenv("http_proxy");
  const TempFolder folder, out;
  broadcast::WriteClip({}, folder / "clip.mp4");
  const HttpServer server(ReadFile(folder / "clip.mp4"));
  const auto with_secrets = [&](const std::string& path) {
    std::string url = ToUtf8(server.Url(path + "?token=s3cret#s3cret"));
    return url.insert(url.find("://") + 3, "user:s3cret@");
  };
  const Outcome played =
      RunZvtv({"open", with_secrets("file.mp4"), "--snapshot", "--seconds", "1", "--out", out.Path()});
  EXPECT_EQ(played.status, 0) << played.err;
  // The snapshot's name is made from the path alone, "file.mp4" giving "file_mp4_", then digits
  // and underscores.
  EXPECT_THAT(out.Files(), testing::ElementsAre(testing::MatchesRegex("file_mp4_[0-9_]+\\.bmp")));
  const Outcome missing = RunZvtv({"open", with_secrets("missing.mp4")});
  EXPECT_EQ(missing.err, "zvtv: cannot open " + ToUtf8(server.Url("missing.mp4")) +
                             ": the server refuses it, answers an error, or sends no stream\n");
  // Output and errors are searched together, for the run that plays and for the one that fails,
  // since either could print the URL.
  for (const Outcome& outcome : {played, missing})
    EXPECT_THAT(outcome.out + outcome.err, testing::Not(testing::HasSubstr("s3cret")));
}

TEST(Open, SaysThatAStreamEndedBeforeItsFirstPicture) {
  unsetenv("http_proxy");
  const TempFolder folder;
  broadcast::WriteClip({}, folder / "clip.mp4");
  // Without a length the engine cannot be moved to the index at the end.
  const HttpServer server(ReadFile(folder / "clip.mp4"));
  const Outcome open = RunZvtv({"open", ToUtf8(server.Url("live.mp4"))});
  EXPECT_EQ(open.status, 1);
  EXPECT_THAT(open.err, testing::MatchesRegex(
                            "zvtv: the stream ended before (a picture or a sound was decoded|any data reached the "
                            "engine)\n"));
}

TEST(Open, StopsAndSaysSoWhenAStreamIsLostWhilePlaying) {
  unsetenv("http_proxy");
  // Of which half comes, enough for pictures, before the server closes.
  const HttpServer server(ReadFile(CapturePath("dvbt-italy.ts")));
  // The 60 seconds are only an upper limit; the loss of the stream is what has to end the run,
  // with status 1.
  const Outcome open = RunZvtv({"open", ToUtf8(server.Url("halved.ts")), "--seconds", "60"});
  EXPECT_EQ(open.status, 1);
  EXPECT_THAT(open.out,
              testing::MatchesRegex("Decoded [1-9][0-9]* video frames of 720x576 and [0-9]+ audio frames\n"));
  EXPECT_EQ(open.err, "zvtv: the stream was lost\n");
}

TEST(Open, ShowsWhatItWaitsForWhileAServerTrickles) {
  unsetenv("http_proxy");
  const HttpServer server(Bytes{});
  const std::string url = ToUtf8(server.Url("trickled.ts"));
  Zvtv zvtv({"open", url});
  const std::string waiting = "Opening " + url + ": waiting for the source to answer, at most 30 s\n";
  // Only the start is compared, as more may be written by the time of the look. The interrupt
  // waits for this line, or it could arrive before the wait is announced.
  EXPECT_TRUE(Eventually([&] { return zvtv.ErrorsSoFar().starts_with(waiting); })) << zvtv.ErrorsSoFar();
  zvtv.Interrupt();
  // 130 is 128 plus 2, the number of SIGINT.
  EXPECT_EQ(zvtv.Finish().status, 130);

  // On a terminal the line that counts the wait is written over, and ends when the wait is cut short.
  Zvtv shown({"open", url}, 4, {BinFolder() / "pty_host"});
  // pty_host copies all that the program writes to its terminal to its own standard output, so the
  // progress line is looked for there and not among the errors.
  EXPECT_TRUE(Eventually([&] { return shown.OutputSoFar().find("nothing yet") != std::string::npos; }))
      << shown.OutputSoFar();
  shown.Interrupt();
  const Outcome interrupted = shown.Finish();
  EXPECT_EQ(interrupted.status, 130);
  // The terminal turns each "\n" into "\r\n". The " s" is the end of the counting line, which must
  // be closed before the message starts on a line of its own.
  EXPECT_THAT(interrupted.out, testing::EndsWith(" s\r\nzvtv: interrupted\r\n"));
}

TEST(Open, PlaysAllOfAStreamWhateverItsName) {
  unsetenv("http_proxy");
  const TempFolder folder;
  constexpr auto kLength = std::chrono::seconds(2);
  broadcast::WriteClip({.length = kLength}, folder / "clip.ts", {.format = "mpegts"});
  const HttpServer server(ReadFile(folder / "clip.ts"));
  // The count is exact, two seconds' worth of frames, so a picture lost at the start or the end
  // fails the test.
  const std::string all = Format("Decoded %u video frames", kLength.count() * broadcast::kFramesPerSecond);
  // Without a length, and with one ("file"); some end in the names of the engine's own sources.
  for (const char* name : {"live.ts", "live.rtp", "live.cmb", "live.unknown", "live.mpg", "live", "file.dab"}) {
    // 20 seconds is far longer than the clip, so the run ends with the stream and not at the
    // limit.
    const Outcome played = RunZvtv({"open", ToUtf8(server.Url(name)), "--seconds", "20"});
    EXPECT_EQ(played.status, 0) << name << ": " << played.err;
    EXPECT_THAT(played.out, testing::HasSubstr(all)) << name;
  }
}

// Only Rai 1 of its eight services has its streams in the capture.
TEST(Open, PlaysAWholeMultiplexFromAServerAsFromTheFile) {
  unsetenv("http_proxy");
  const std::string file = CapturePath("dvbt-italy.ts");
  const Outcome local = RunZvtv({"open", file});
  ASSERT_EQ(local.status, 0) << local.err;
  // Keeps the text before " and ", which is the number of pictures and their size. It serves below
  // as the pattern for the server's runs, which must decode just as many pictures, while their
  // audio count may differ.
  const std::string pictures = local.out.substr(0, local.out.find(" and "));
  EXPECT_THAT(pictures, testing::MatchesRegex("Decoded [1-9][0-9]* video frames of 720x576"));
  const HttpServer server(ReadFile(file));
  // Pulled, and pushed with its length.
  for (const char* name : {"live.ts", "file.ts"}) {
    const Outcome played = RunZvtv({"open", ToUtf8(server.Url(name))});
    EXPECT_EQ(played.status, 0) << name << ": " << played.err;
    EXPECT_THAT(played.out, testing::MatchesRegex(pictures + " and [1-9][0-9]* audio frames\n")) << name;
  }
}

/// Puts a box of `size` bytes that a reader skips before the index at the end of an MP4 file.
Bytes PadBeforeIndex(const Bytes& mp4, uint32_t size) {
  // Walks the top-level boxes, each with a header of 8 bytes: a big-endian size that includes the
  // header, then a type of four letters. The condition keeps the header's reads within the file.
  for (size_t at = 0; at + 8 <= mp4.size();) {
    // The bytes 00 00 01 20 give 288. The first byte is widened to unsigned before its shift,
    // which could otherwise reach the sign bit of an int.
    const uint32_t box = static_cast<uint32_t>(mp4[at]) << 24 | mp4[at + 1] << 16 | mp4[at + 2] << 8 | mp4[at + 3];
    // A size of 0 would keep the loop on the same box for ever, and 1 announces a 64-bit size,
    // which this walk does not read.
    if (box < 8) break;
    if (std::string_view(reinterpret_cast<const char*>(&mp4[at + 4]), 4) == "moov") {
      // What precedes the index keeps its place, so the offsets by which the index finds media
      // data before it still hold.
      Bytes padded(mp4.begin(), mp4.begin() + static_cast<ptrdiff_t>(at));
      const uint8_t head[] = {
          uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), 'f', 'r', 'e', 'e'};
      padded.insert(padded.end(), std::begin(head), std::end(head));
      // The size counts the header, so it must be at least 8. For 6 << 20, which is 6291456,
      // 6291448 zero bytes follow the header.
      padded.resize(padded.size() + size - sizeof head);
      padded.insert(padded.end(), mp4.begin() + static_cast<ptrdiff_t>(at), mp4.end());
      return padded;
    }
    at += box;
  }
  // Reached when no "moov" box was found; the test is marked as failed and goes on with the file
  // unchanged.
  ADD_FAILURE() << "no index";
  return mp4;
}

TEST(Open, ReachesTheIndexOfAnMp4ThatTheEngineCannotHoldOverHttp) {
  unsetenv("http_proxy");
  const TempFolder folder;
  broadcast::WriteClip({}, folder / "clip.mp4");
  // Well beyond what the engine keeps of a stream, so that it has the source moved to the index and back.
  const HttpServer server(PadBeforeIndex(ReadFile(folder / "clip.mp4"), 6 << 20));
  ExpectPictures({"open", ToUtf8(server.Url("file.mp4")), "--seconds", "1"});
  // At least three requests: one from the start, one for the index behind the padding, and one
  // back to the media data.
  EXPECT_GE(server.Paths().size(), 3u);
}

}  // namespace
}  // namespace zvmp::test
