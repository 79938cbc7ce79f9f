// What a network stream's driver says of the part of the stream it holds, through the device, the control and the
// player to the host.

#include <gmock/gmock.h>

#include "framework/event_sink_list.h"
#include "framework/time_span.h"
#include "receiver/receiver.h"
#include "scripted_tuner/scripted_driver.h"

namespace zvmp::test {
namespace {

using ::testing::ElementsAre;

TEST(NetStreamRange, EachReportOfTheDriverReachesTheHostOnceAsATimeRange) {
  ScriptedDriver driver({Device("http", kCapNetwork | kCapHttp)});
  const std::u16string url = u"http://host/a.mp4";
  driver.Edit([&](TunerScript& script) {
    script.features.flags = TunerFeatures::kSearchesByName;
    script.named[url] = Bytes(64 * 188, 0x47);
    script.SetProperty(TunerPropertyId::kByteExtent, uint64_t{1} << 20);
  });
  Bench bench;
  std::filesystem::create_symlink(BinFolder() / "test_modules/ScriptedTuner.dll",
                                  bench.folder / "tuners/ScriptedTuner.dll");
  Receiver tv(bench);
  tv.engine->SetMedia(8000, {});
  ASSERT_EQ(tv.Open(bench.Context(SOURCE_DELIVERY_NETWORK | SOURCE_TYPE_NETWORK).Get(), url.c_str()), S_OK);
  ASSERT_TRUE(tv.events->Await(ZVMP_EV_DTV_TuneDone));
  ASSERT_NO_FATAL_FAILURE(tv.Play());

  std::vector<uint64_t> milliseconds;
  tv.events->SetHandler([&](const LoggedEvent& event) {
    if (event.code != ZVMP_EV_PLAYER_TimeRange) return;
    for (const uintptr_t time : {event.p1, event.p2})
      milliseconds.push_back(TimeToMilliseconds(*FromParam<SYSTEMTIME>(time)));
  });
  // A quarter and a half of the stream.
  const TunerSeekRange range = {.mode = 0, .words = {1u << 18, 0, 1u << 19, 0}};
  driver.Raise(TunerEvent::kSeekRange, ToParam(&range));
  // What the notifier delivers after all that the report queued.
  constexpr uint32_t kMarker = 0xD0001;
  const EnvelopeParams none;
  tv.player.As<IEventSink>()->OnEvent(1, ZVMP_EV_DTV_Envelope, kMarker, ToParam(&none));
  ASSERT_TRUE(tv.events->Await(kMarker));
  tv.events->SetHandler(nullptr);
  EXPECT_THAT(milliseconds, ElementsAre(2000, 4000));
}

}  // namespace
}  // namespace zvmp::test
