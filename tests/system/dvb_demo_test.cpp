// zvtv on the DVB-T demo broadcast: from the file tuner through the whole library to the real engine.

#include <gmock/gmock.h>

#include "broadcast/demo/demo.h"
#include "support/event_log.h"
#include "system/zvtv.h"

namespace zvmp::test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::Pair;

// Both standards must give the same five channels, two on the first frequency and three on the
// second.
TEST(DvbDemo, ScanShowsItsProgressAndListsTheChannels) {
  for (const char* standard : {"dvb-t", "cttb"}) {
    const Outcome scan = RunZvtv({"scan", standard});
    EXPECT_EQ(scan.status, 0);
    EXPECT_THAT(scan.err, MatchesRegex("Scanning.* 2 found at 474.000 MHz\nScanning.* 3 found at 490.000 MHz\n"));
    // MatchesRegex has to match the whole output, hence the open ends. The dot also matches line
    // ends here, so one pattern runs down the table and fixes the order of the channels.
    EXPECT_THAT(scan.out,
                MatchesRegex(".*101 +Zelvan One.*Zelvan News.*Zelvan Sport.*Zelvan Kids.*Zelvan Radio.*"));
    EXPECT_THAT(scan.litter, IsEmpty());
  }
}

TEST(DvbDemo, TheGuideHasEveryServiceWithItsComponentsAndPrograms) {
  const TempFolder air;
  // At 20:40 a program that began at 20:30 or at 20:00 is still running, so the first program of
  // each service is one that started before the broadcast.
  broadcast::WriteDemo("dvb-t", air.Path(), broadcast::MakeTime(2026, 1, 31, 20, 40));
  const Outcome guide = RunZvtv({"guide", "dvb-t", air.Path(), "--json"});
  EXPECT_EQ(guide.status, 0);
  EXPECT_EQ(guide.err, "");
  const auto services = guide.Services();
  ASSERT_EQ(services.size(), 5u);

  EXPECT_EQ(services[0].name, "Zelvan One");
  EXPECT_THAT(services[0].components,
              ElementsAre(Pair(0x101, "video"), Pair(0x102, "audio"), Pair(0x103, "audio")));
  // The last number is 2 * 65536 + 105, and 105 is the service_id that the loop below expects of
  // this fifth service.
  EXPECT_EQ(services[4].locator, "DVB-T://490000KHz/8000KHz/?2/65281/131177");
  EXPECT_THAT(services[4].components, ElementsAre(Pair(0x501, "audio")));
  for (uint32_t number = 1; number <= services.size(); ++number) {
    const ListedService& service = services[number - 1];
    SCOPED_TRACE(service.name);
    EXPECT_EQ(service.service_id, 100 + number);
    EXPECT_EQ(service.channel, std::to_string(number));
    // Even services have half-hour programs and odd ones whole hours, and both guides span six
    // hours. Twelve half hours from 20:30 put the last start at 20:30 + 11 * 0:30 = 02:00, and six
    // hours from 20:00 put it at 20:00 + 5 * 1:00 = 01:00.
    const bool half_hours = number % 2 == 0;
    // Stops here on a wrong count, because front() and back() below need a program to be there.
    ASSERT_EQ(service.programs.size(), half_hours ? 12u : 6u);
    EXPECT_EQ(service.programs.front().start, half_hours ? "2026-01-31T20:30:00" : "2026-01-31T20:00:00");
    EXPECT_EQ(service.programs.back().start, half_hours ? "2026-02-01T02:00:00" : "2026-02-01T01:00:00");
    EXPECT_EQ(service.programs.back().seconds, half_hours ? 1800u : 3600u);
  }
  EXPECT_THAT(services[0].programs, testing::Contains(Field(&ListedService::Program::title, "Quiz Night")));
}

// CTTB's guide holds the present and following programs alone, and T-DMB's none: guide waits for no more.
TEST(DvbDemo, TheGuideSaysWhatItWaitsForAndWaitsOnlyForWhatTheStandardSends) {
  const Outcome cttb = RunZvtv({"guide", "cttb"});
  EXPECT_EQ(cttb.status, 0) << cttb.err;
  std::string expected = "Scanning.*";
  // Present and following make two programs a service: 2 services * 2 = 4 at 474 MHz, and 3 * 2 =
  // 6 at 490 MHz.
  for (const auto& [megahertz, programs] : {std::pair("474", 4), std::pair("490", 6)}) {
    const std::string line = std::string("Programs at ") + megahertz + "\\.000 MHz: ";
    // How many progress lines appear depends on timing, so the group may repeat any number of
    // times or be absent. The final count is fixed.
    expected += "\n" + line + "waiting for the present and following ones, until 2\\.5 s pass without another " +
                "program\n(" + line + "[0-9]+ so far, after [0-9]+ s\n)*" + line + std::to_string(programs) +
                " programs, and no more";
  }
  EXPECT_THAT(cttb.err, MatchesRegex(expected + "\n"));

  const Outcome tdmb = RunZvtv({"guide", "t-dmb"});
  EXPECT_EQ(tdmb.status, 0) << tdmb.err;
  EXPECT_THAT(tdmb.err,
              MatchesRegex("(Scanning[^\n]*\n)+The library reads no programs of t-dmb, only its services\n"));
  EXPECT_THAT(tdmb.out, HasSubstr("(no programs)"));
}

TEST(DvbDemo, PlayDecodesTelevisionAndRadio) {
  // The 4 is a place in the list and the 105 further down is a service_id. Both forms must find
  // their service.
  const Outcome television = RunZvtv({"play", "dvb-t", "--service", "4", "--seconds", "2"});
  EXPECT_EQ(television.status, 0) << television.err;
  // The pattern asks for at least ten frames of each kind, not for an exact number, since the
  // count varies with how fast playback starts. For radio one audio frame is enough, and no
  // picture size is printed.
  EXPECT_THAT(television.out,
              MatchesRegex("Playing Zelvan Kids\n"
                           "Decoded [1-9][0-9]+ video frames of 320x180 and [1-9][0-9]+ audio frames\n"));
  const Outcome radio = RunZvtv({"play", "dvb-t", "--service", "105", "--seconds", "1"});
  EXPECT_EQ(radio.status, 0) << radio.err;
  EXPECT_THAT(radio.out,
              MatchesRegex("Playing Zelvan Radio\nDecoded 0 video frames and [1-9][0-9]* audio frames\n"));
  // Of which there is no picture to wait for.
  const Outcome snapshot = RunZvtv({"play", "dvb-t", "--service", "105", "--snapshot"});
  EXPECT_EQ(snapshot.status, 1);
  // Only the end is compared, because the scan has already written its progress to the same
  // stream.
  EXPECT_THAT(snapshot.err,
              testing::EndsWith("zvtv: there is no picture to take a snapshot of: the stream has sound alone\n"));
}

TEST(DvbDemo, PlayDecodesAnOffAirCaptureToo) {
  const Outcome play = RunZvtv({"play", "dvb-t", CapturePath("dvbt-italy.ts"), "--seconds", "2"});
  EXPECT_THAT(play.out, MatchesRegex("Playing Rai 1\nDecoded [1-9][0-9]* video frames of 720x576 and [1-9].*"));
}

TEST(DvbDemo, CtrlCClosesCleanly) {
  // The playing time is far longer than the test, so only the interrupt can end this run.
  Zvtv zvtv({"play", "dvb-t", "--seconds", "1000"});
  // Waits for the first line of output so that the signal arrives during playback and not during
  // the scan.
  ASSERT_TRUE(Eventually([&] { return zvtv.OutputSoFar().starts_with("Playing"); }));
  zvtv.Interrupt();
  const Outcome outcome = zvtv.Finish();
  // 128 + 2, the shell's convention for a process ended by SIGINT, whose number is 2.
  EXPECT_EQ(outcome.status, 130);
  EXPECT_THAT(outcome.err, testing::EndsWith("zvtv: interrupted\n"));
  EXPECT_THAT(outcome.litter, IsEmpty());
}

// Status 2 goes with a command line that cannot be accepted, and status 1 with a well-formed one
// that fails on the files or folders it names.
TEST(Zvtv, FailsWithOneLineAndAStatus) {
  const TempFolder nothing;
  // A regular file where a folder is wanted: neither the path itself nor one beneath it can be
  // made a folder.
  WriteFile(nothing / "file", "");
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string reason;
  } cases[] = {
      {{}, 2, "name a command"},
      {{"scan", "pal"}, 2, "no standard 'pal'"},
      {{"play", "dvb-t", "--json"}, 2, "play takes no --json"},
      {{"play", "dvb-t", "--seconds"}, 2, "--seconds needs a value"},
      {{"play", "dvb-t", "--service", "-1"}, 2, "--service takes a whole number from 0 to 4294967295, not '-1'"},
      {{"play", "dvb-t", "--service", "0"}, 2, "--service counts the services from 1, not from 0"},
      {{"scan", "isdb-t", "--country", "999"},
       2,
       "no country of ISDB-T has the calling code 999; those that do are "
       "51 Peru, 54 Argentina, 55 Brazil"},
      {{"play", "1seg", "--country", "0"}, 2, "no country of ISDB-T has the calling code 0"},
      {{"scan", "dvb-t", "--country", "44"}, 2, "dvb-t takes no --country: only isdb-t and 1seg do"},
      {{"play", "isdb-t", "--pause", "1"}, 2, "no time-shift buffer for isdb-t, only for dvb-t, cttb"},
      {{"play", "dvb-h", "--snapshot"}, 2, "--snapshot needs pictures, and our engine decodes none of dvb-h"},
      {{"play", "cmmb", "--mp4"}, 2, "--mp4 needs pictures, and our engine decodes none of cmmb, only of dvb-t"},
      {{"air", "dvb-t"}, 2, "name a folder"},
      {{"scan", "dvb-t", nothing / "x.ts"}, 1, "no capture or folder"},
      {{"guide", "dvb-t", nothing.Path()}, 1, "no services"},
      // Before the scan.
      {{"play", "dvb-t", "--record", "--out", nothing / "file"},
       1,
       "cannot make the folder " + (nothing / "file").string() + ": Not a directory"},
      {{"play", "dvb-t", "--snapshot", "--out", nothing / "file/under"},
       1,
       "cannot make the folder " + (nothing / "file/under").string() + ": Not a directory"},
      {{"air", "dvb-t", nothing / "file"},
       1,
       "cannot make the folder " + (nothing / "file").string() + ": Not a directory"},
      {{"play", "dvb-t", "--snapshot", "--out", ""}, 2, "--out names no folder"}};
  // The reason is printed with a wrong status, as it tells which case failed.
  for (const auto& [arguments, status, reason] : cases) {
    const Outcome outcome = RunZvtv(arguments);
    EXPECT_EQ(outcome.status, status) << reason;
    EXPECT_EQ(outcome.out, "");
    // The pattern allows one line end, at the very end, so a progress line from a scan would fail
    // the match. That is how the folder cases show that they stop before scanning.
    EXPECT_THAT(outcome.err, AllOf(MatchesRegex("zvtv: [^\n]*\n"), HasSubstr(reason)));
  }
}

TEST(Zvtv, ExplainsItselfAndListsTheSources) {
  EXPECT_THAT(RunZvtv({"--help"}).out,
              MatchesRegex(".*guide STANDARD.*--seconds S.*dvb-t.*--pause needs, for dvb-t, cttb, cmmb, atsc and "
                           "1seg\\..*"));
  EXPECT_THAT(RunZvtv({"sources"}).out, MatchesRegex(".*0x40020001 +DVB-T .* captures\n.*"));
  // The version is printed even after a command, and scan without a standard is no error then.
  EXPECT_THAT(RunZvtv({"scan", "--version"}).out, MatchesRegex("zvtv [0-9]+\\.[0-9]+\\.[0-9]+, .*ZVMPSDK.*\n"));
}

}  // namespace
}  // namespace zvmp::test
