// Off-air captures through an SI table session, against what independent decoders read in them.
#include <gtest/gtest.h>

#include "framework/containers.h"
#include "platform/calendar.h"
#include "si/capture_tables.h"
#include "si/epg/si_table_session.h"
#include "support/test_clock.h"

namespace zvmp::si {
namespace {

// One recording and how to open it. `name` becomes the last part of the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct CaptureCase {
  const char* name;
  const char* file;
  SiSessionKind kind;
  LanguageCode language = {};
};

SYSTEMTIME ToSystemTime(std::chrono::sys_seconds time) {
  // The count of 100 ns ticks from 1601, where FILETIME starts, to 1970, where sys_seconds starts.
  constexpr FILETIME k1970 = 116'444'736'000'000'000;
  return platform::FileTimeToSystemTime(platform::AddToFileTime(k1970, time.time_since_epoch())).value();
}

void ExpectService(const EpgServiceNode& node, const test::CapturedService& expected) {
  const EpgServiceInfo& info = node.info;
  EXPECT_EQ(info.names.empty() ? std::nullopt : std::optional(info.names[0].text), expected.name);
  // A PID that the expected service leaves out is compared with itself, so it can't fail.
  EXPECT_EQ(info.pmt_pid, expected.pmt_pid.value_or(info.pmt_pid));
  // A major number marks an ATSC service, whose channel 7.1 is exported as 7 * 1000 + 1 = 7001.
  // The others are checked by service type instead.
  if (expected.major != 0) {
    EXPECT_EQ(info.channel_number, expected.major * 1000 + expected.minor);
  } else {
    EXPECT_EQ(info.service_type, expected.service_type.value_or(0));
  }
  if (expected.pcr_pid) {
    EXPECT_EQ(info.pcr_pid, expected.pcr_pid);
    std::vector<test::CapturedStream> streams;
    for (const EpgStreamInfo& stream : info.streams) streams.push_back({stream.elementary_pid, stream.stream_type});
    EXPECT_EQ(streams, expected.streams);
  }
  // An event may be sent in several tables and in both cycles, yet must be in the list once.
  EXPECT_EQ(node.events->size(), expected.distinct_events);
}

void ExpectEvent(const EpgEventList& events, const test::CapturedEvent& expected) {
  const EpgEventInfo* event = FindRow(events, &EpgEventInfo::event_id, expected.event_id);
  // Leaves only this function on failure, so the caller goes on with the next event.
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->start, ToSystemTime(expected.start));
  EXPECT_EQ(event->end, ToSystemTime(expected.start + expected.duration));
  EXPECT_EQ(event->titles.at(0), (LangString{expected.title, MakeLanguageCode(expected.language)}));
  // The extended text of the capture is looked for in the short texts, which is where the parser
  // puts the text of an ATSC ETT. Without one the text is compared with itself.
  EXPECT_EQ(event->short_texts.at(0).text, expected.extended_text.value_or(event->short_texts[0].text));
}

class EpgCapture : public testing::TestWithParam<CaptureCase> {};

TEST_P(EpgCapture, GivesItsServicesAndEvents) {
  const CaptureCase& param = GetParam();
  const test::Capture capture = test::ReadCapture(param.file);
  const test::TestClock clock_in_utc;
  const auto session = CSiTableSession::Create();
  ASSERT_TRUE(session->Open(nullptr, nullptr, param.kind));
  // A TOT with a local time offset would otherwise shift the times, which are compared in UTC.
  session->SetUseTot(false);
  session->SetLanguage(param.language);
  // Twice, as a recording may have a table only before the one that names its PID.
  for (int cycle = 0; cycle < 2; ++cycle) {
    session->PushData(capture.bytes);
    session->PushData(test::MissingTables(capture));
  }
  ASSERT_TRUE(session->RefreshServiceList());

  const EpgServiceList& list = *session->GetServiceList();
  ASSERT_TRUE(list.transport_stream);
  EXPECT_EQ(list.transport_stream->transport_stream_id, capture.transport_stream_id);
  const auto find = [&list](uint32_t number) {
    return FindRow(list.services, [](const EpgServiceNode& node) { return node.info.program_number; }, number);
  };
  // The lookups below would not notice a service too many; this count does.
  EXPECT_EQ(list.services.size(), capture.services.size());
  for (const test::CapturedService& service : capture.services) {
    SCOPED_TRACE(service.service_id);
    // Ends the whole test when a service is missing, so the second loop may use find() without a
    // check as long as each sample event names a listed service.
    ASSERT_NE(find(service.service_id), nullptr);
    ExpectService(*find(service.service_id), service);
  }
  for (const test::CapturedEvent& event : capture.sample_events) {
    SCOPED_TRACE(event.event_id);
    ExpectEvent(*find(event.service_id)->events, event);
  }
}

INSTANTIATE_TEST_SUITE_P(OffAir, EpgCapture,
                         testing::Values(CaptureCase{"Czech", "dvbt-czech.ts", SiSessionKind::kDvb},
                                         CaptureCase{"France", "dvbt-france.ts", SiSessionKind::kDvb},
                                         CaptureCase{"Hungary", "dvbt-hungary-eit.ts", SiSessionKind::kDvb},
                                         CaptureCase{"Italy", "dvbt-italy.ts", SiSessionKind::kDvb},
                                         CaptureCase{"Taiwan", "dvbt-taiwan.ts", SiSessionKind::kDvb},
                                         CaptureCase{"Japan", "isdbt-japan.ts", SiSessionKind::kIsdb},
                                         CaptureCase{"Brazil", "isdbtb-brazil.ts", SiSessionKind::kIsdb},
                                         CaptureCase{"Kulx", "atsc-us-kulx.ts", SiSessionKind::kAtsc},
                                         CaptureCase{"Wgbh", "atsc-us-wgbh.ts", SiSessionKind::kAtsc}),
                         [](const auto& info) { return info.param.name; });

// A recorder's partial stream has a SIT in the place of all other tables.
TEST(EpgPartialStream, GivesNoList) {
  const auto session = CSiTableSession::Create();
  ASSERT_TRUE(session->Open(nullptr, nullptr, SiSessionKind::kIsdb));
  session->PushData(test::ReadCapture("isdbt-japan-sit.ts").bytes);
  // Moves the session on as if its programs were known, to show that even then a stream with a SIT
  // alone yields no transport stream.
  session->SetState400();
  EXPECT_EQ(session->GetTransportStream(), nullptr);
  EXPECT_EQ(session->StreamPresence(), SiStreamPresence::kNoAudioOrVideo);
}

}  // namespace
}  // namespace zvmp::si
