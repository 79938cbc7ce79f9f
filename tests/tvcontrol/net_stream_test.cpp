// The network control, with the network tuner and a server on loopback.

#include <functional>
#include <thread>

#include <gmock/gmock.h>

#include "platform/text.h"
#include "receiver/receiver.h"
#include "support/http_server.h"
#include "support/test_clock.h"

namespace zvmp::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

class NetStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { unsetenv("http_proxy"); }
  void SetUp() override {
    bench_.Install("tuners/ZvNetTuner.dll");
    context_ = bench_.Context(SOURCE_DELIVERY_NETWORK | SOURCE_TYPE_NETWORK);
  }

  void PlayWhole(const std::u16string& url) {
    ASSERT_EQ(tv_.Open(context_.Get(), url.c_str()), S_OK);
    ASSERT_TRUE(tv_.events->Await(ZVMP_EV_DTV_TuneDone, 0));
    EXPECT_THAT(tv_.events->Codes(0x30001, 0x3000A), ElementsAre(0x30001, 0x30009, 0x30002, 0x3000A));
    tv_.Play();
    ASSERT_TRUE(Eventually([&] { return tv_.engine->ReceivedSize() >= body_.size(); }));
    EXPECT_TRUE(tv_.engine->Received() == body_);
  }

  /// A Stop may be put off behind what the player is still doing, and a Play that came first would only resume.
  void StopAndAwait() {
    ASSERT_TRUE(Succeeded(tv_.player->Stop()));
    ASSERT_TRUE(Eventually([&] {
      int32_t state = 0;
      return Succeeded(tv_.player->GetState(&state)) && state == kPlayerStopped;
    }));
  }

  /// Plays the stream at `path` through, stops it and plays it again on a thread of its own, whose request the
  /// server has once this returns.
  void PlayAgain(const HttpServer& server, const char* path, std::jthread& play, HRESULT& played) {
    ASSERT_NO_FATAL_FAILURE(PlayWhole(server.Url(path)));
    ASSERT_NO_FATAL_FAILURE(StopAndAwait());
    play = std::jthread([&] { played = tv_.player->Play(); });
    ASSERT_TRUE(Eventually([&] { return server.Paths().size() == 2; }));
  }

  /// Outlives the player, for the tests that set it going.
  std::optional<TestClock> clock_;
  const Bytes body_ = TestMultiplex{.streams = {0x101}}.Encode(64);
  HttpServer server_{body_};
  Bench bench_;
  ComPtr<ISourceContext> context_;
  Receiver tv_{bench_};
};

TEST_F(NetStream, FetchesTheUrlAsGivenAndPushesAStreamOfKnownSize) {
  const std::u16string url = server_.Url("file%20a%3F%E4%B8%AD.mp4");
  ASSERT_NO_FATAL_FAILURE(PlayWhole(url));
  EXPECT_THAT(server_.Paths(), Each("file%20a%3F%E4%B8%AD.mp4"));
  EXPECT_GT(tv_.events->Count(ZVMP_EV_DTV_UseDataSourceCallback), 0u);
  ASSERT_THAT(tv_.Names(), ElementsAre(u"file a?%E4%B8%AD.mp4"));
  const auto service = tv_.Services()[0];
  EXPECT_EQ(LocatorTextOf(*service), url);
  EXPECT_EQ(u"http://" + TextOf(*service, &ITVService::GetName).value_or(u"") + u"/", server_.Url(""));
}

TEST_F(NetStream, TheEnginePullsAStreamOfUnknownSize) {
  PlayWhole(server_.Url("live"));
  EXPECT_EQ(tv_.events->Count(ZVMP_EV_DTV_UseDataSourceCallback), 0u);
}

TEST_F(NetStream, AUrlThatFailsGivesNoServiceAndForMmsAnotherToTry) {
  std::u16string other;
  tv_.events->SetHandler([&](const LoggedEvent& event) {
    if (event.code == ZVMP_EV_DTV_ConnectResult) other = event.p2 != 0 ? FromParam<const char16_t>(event.p2) : u"";
  });
  const std::u16string refused = HttpServer({}).Url("x");
  // An answer without a body, with a size of 0 or without a size, gives no stream either.
  for (const std::u16string& url :
       {server_.Url("missing"), refused, server_.Url("empty.ts"), server_.Url("empty-live.ts")}) {
    SCOPED_TRACE(ToUtf8(url));
    EXPECT_EQ(tv_.Open(context_.Get(), url.c_str()), S_FALSE);
    EXPECT_EQ(other, u"");
  }
  // The MMS device, which cannot connect either.
  ComPtr<ISourceContext> mms;
  for (size_t n = 0; !mms || TextOf(*mms, &ISourceContext::GetStandard) != u"MMS"; ++n) {
    mms = bench_.Context(SOURCE_DELIVERY_NETWORK | SOURCE_TYPE_NETWORK, n);
    ASSERT_TRUE(mms);
  }
  EXPECT_EQ(tv_.Open(mms.Get(), (u"MMS" + refused.substr(4)).c_str()), S_FALSE);
  EXPECT_EQ(other, u"rtsp" + refused.substr(4));
}

TEST_F(NetStream, ATuneThatFailsIsTriedAgainAfterAPause) {
  ASSERT_NO_FATAL_FAILURE(PlayWhole(server_.Url("once.ts")));
  clock_.emplace();
  // Tuned again, the device fetches the stream again, which the server now refuses.
  ASSERT_TRUE(Succeeded(tv_.scan->SelectService(tv_.Services().at(0).Get())));
  ASSERT_TRUE(Eventually([&] { return server_.Paths().size() == 2; }));
  for (const size_t tries : {3u, 4u}) {
    Milliseconds waited{0};
    ASSERT_TRUE(Eventually([&] {
      if (server_.Paths().size() >= tries) return true;
      clock_->Advance(10ms);
      waited += 10ms;
      return false;
    }));
    EXPECT_GE(waited, 500ms);
    EXPECT_EQ(server_.Paths().size(), tries);
  }
  EXPECT_EQ(tv_.events->Count(ZVMP_EV_DTV_TuneDone), 1u);
}

TEST_F(NetStream, CloseDoesNotWaitForATuneToASilentServer) {
  ASSERT_NO_FATAL_FAILURE(PlayWhole(server_.Url("then-stalled.ts")));
  ASSERT_TRUE(Succeeded(tv_.scan->SelectService(tv_.Services().at(0).Get())));
  ASSERT_TRUE(Eventually([&] { return server_.Paths().size() == 2; }));
  const auto begun = std::chrono::steady_clock::now();
  tv_.player->Close();
  // The server would have kept it waiting for as long as the device's time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 10s);
  EXPECT_EQ(tv_.events->Count(ZVMP_EV_DTV_TuneDone), 1u);
}

// Played again, the stream is fetched again from its start, which the server holds. It lets the first move, whose
// Play waits for its answer only as long as a host's call may: that Play may have returned by the Close or the
// Stop, its connection still waiting. The Play of the second waits for as long as the device does.
constexpr const char* kHeldAgain[] = {"then-held.ts", "live-then-held"};

TEST_F(NetStream, AStopOrACloseDoesNotWaitForAPlayThatRewindsToASilentServer) {
  const struct {
    const char* name;
    std::function<HRESULT()> call;
    bool fails_play;  ///< One that waits for the device.
  } ends[] = {
      {"Stop", [&] { return tv_.player->Stop(); }, false},
      {"Close", [&] { return tv_.player->Close(); }, true},
  };
  for (const auto& [name, call, fails_play] : ends) {
    for (const char* path : kHeldAgain) {
      SCOPED_TRACE(std::string(name) + " " + path);
      HttpServer server(body_);
      HRESULT played = S_OK;
      std::jthread play;
      ASSERT_NO_FATAL_FAILURE(PlayAgain(server, path, play, played));
      const auto begun = std::chrono::steady_clock::now();
      // S_FALSE when the Play that a Stop cut short has already ended, with the player stopped.
      EXPECT_THAT(call(), testing::AnyOf(S_OK, S_FALSE));
      // The device would have waited for the answer for as long as its time-out.
      EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
      play.join();
      if (fails_play && std::string_view(path).starts_with("live")) {
        EXPECT_EQ(played, E_FAIL);
      }
      EXPECT_TRUE(Eventually([&] { return server.Abandoned() == 1; }));
      // What a Stop cuts short is no loss of the stream, and after a Close the host hears nothing.
      EXPECT_EQ(tv_.events->Count(ZVMP_EV_DTV_StreamLost), 0u);
      tv_.player->Close();
      tv_.events->Clear();
    }
  }
}

TEST_F(NetStream, WhatArrivedOfAStreamThatBreaksOffIsPlayedBeforeItIsReportedLost) {
  tv_.engine->holds_end = true;
  ASSERT_EQ(tv_.Open(context_.Get(), server_.Url("broken.ts").c_str()), S_OK);
  ASSERT_TRUE(tv_.events->Await(ZVMP_EV_DTV_TuneDone, 0));
  tv_.Play();
  // The server announced all of the body and sends its first 1000 bytes.
  ASSERT_TRUE(Eventually([&] { return tv_.engine->end_reached.load(); }));
  EXPECT_TRUE(tv_.engine->Received() == Bytes(body_.begin(), body_.begin() + 1000));
  EXPECT_EQ(tv_.events->Count(ZVMP_EV_DTV_StreamLost), 0u);
  EXPECT_EQ(tv_.engine->State(), EngineState::kPlaying);

  tv_.engine->holds_end = false;
  ASSERT_TRUE(tv_.events->Await(ZVMP_EV_DTV_StreamLost));
  ASSERT_TRUE(Eventually([&] { return tv_.engine->State() != EngineState::kPlaying; }));
  EXPECT_EQ(tv_.events->Count(ZVMP_EV_DTV_StreamLost), 1u);
  // Lost, not ended.
  EXPECT_EQ(tv_.events->Count(ZVMP_EV_PLAYER_RunStateChanged), 0u);
}

TEST_F(NetStream, CloseDoesNotWaitForASilentServer) {
  ASSERT_EQ(tv_.player->Open(context_.Get(), nullptr, server_.Url("stalled").c_str(), 0, nullptr), S_OK);
  ASSERT_TRUE(Eventually([&] { return !server_.Paths().empty(); }));
  tv_.player->Close();
  // A time-out would have given S_FALSE.
  EXPECT_EQ(tv_.events->Await(ZVMP_EV_DTV_ConnectResult)->p1, ResultToParam(E_FAIL));
}

}  // namespace
}  // namespace zvmp::test
