// One fetch, on a clock that the test moves, against a server on loopback.

#include "transfer.h"

#include <future>

#include <gmock/gmock.h>

#include "platform/text.h"
#include "support/event_log.h"
#include "support/http_server.h"
#include "support/test_clock.h"

namespace zvmp::test {
namespace {

using net_tuner::Transfer;
using State = Transfer::State;

class NetTransfer : public testing::Test {
 protected:
  static void SetUpTestSuite() { unsetenv("http_proxy"); }

  std::unique_ptr<Transfer> Fetch(std::string_view path) {
    return std::make_unique<Transfer>(Transfer::Request{{ToUtf8(server_.Url(path))}, "http,tcp"});
  }

  /// What the driver waits for in all, however the server trickles.
  static constexpr Milliseconds kAnswerLimit = 30s;

  TestClock clock_;
  const Bytes body_ = Bytes(5000, 0x47);
  HttpServer server_{body_};
};

TEST_F(NetTransfer, GivesUpOnAServerThatTricklesItsHeaderOnceTheAnswerIsDue) {
  const auto transfer = Fetch("trickled");
  auto connected = std::async(std::launch::async, [&] { return transfer->AwaitConnection(); });
  ASSERT_TRUE(Eventually([&] { return server_.Paths().size() == 1; }));
  clock_.Advance(kAnswerLimit - 1s);
  EXPECT_EQ(transfer->Progress(), State::kConnecting);
  clock_.Advance(1s);
  // The server would go on for a minute.
  ASSERT_EQ(connected.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(connected.get());
  EXPECT_EQ(transfer->Progress(), State::kBroken);
}

TEST_F(NetTransfer, ItsThreadGivesUpOnItsOwnWhenNobodyWaits) {
  const auto transfer = Fetch("trickled");
  ASSERT_TRUE(Eventually([&] { return server_.Paths().size() == 1; }));
  clock_.Advance(kAnswerLimit);
  EXPECT_TRUE(Eventually([&] { return transfer->Progress() == State::kBroken; }));
}

TEST_F(NetTransfer, AWaitOfLessPatienceLeavesItConnectingUntilTheAnswerIsDue) {
  constexpr Milliseconds kPatience = 1500ms;
  const auto transfer = Fetch("stalled");
  auto connected = std::async(std::launch::async, [&] { return transfer->AwaitConnection(kPatience); });
  ASSERT_TRUE(Eventually([&] { return server_.Paths().size() == 1; }));
  // The wait may begin only after a move of the clock, with all of its patience still to go.
  Milliseconds moved = 0ms;
  ASSERT_TRUE(Eventually([&] {
    if (connected.wait_for(0s) == std::future_status::ready) return true;
    const Milliseconds step = moved == 0ms ? kPatience : 1ms;
    clock_.Advance(step);
    moved += step;
    return false;
  }));
  ASSERT_LT(moved, kAnswerLimit);
  EXPECT_EQ(connected.get(), std::nullopt);
  EXPECT_EQ(transfer->Progress(), State::kConnecting);
  // Broken as soon as it is overdue, whether or not its thread has heard of the time.
  clock_.Advance(kAnswerLimit - moved);
  EXPECT_EQ(transfer->Progress(), State::kBroken);
  EXPECT_EQ(transfer->AwaitConnection(kPatience), false);

  EXPECT_EQ(Fetch("file")->AwaitConnection(kPatience), true);
}

TEST_F(NetTransfer, AnAnswerWithoutABodyIsNoStream) {
  for (const char* path : {"empty", "empty-live"}) {
    SCOPED_TRACE(path);
    const auto transfer = Fetch(path);
    EXPECT_FALSE(transfer->AwaitConnection());
  }
}

TEST_F(NetTransfer, AStreamIsConnectedOnceItsFirstBytesHaveArrived) {
  const auto transfer = Fetch("file");
  ASSERT_TRUE(transfer->AwaitConnection());
  EXPECT_EQ(transfer->Size(), body_.size());
  // Its time has run out meanwhile, which no longer counts.
  clock_.Advance(kAnswerLimit);
  Bytes received(body_.size());
  size_t count = 0;
  ASSERT_TRUE(Eventually([&] {
    count += transfer->Read(MutableByteSpan(received).subspan(count));
    return transfer->Progress() != State::kReceiving;
  }));
  EXPECT_EQ(transfer->Progress(), State::kComplete);
  EXPECT_TRUE(received == body_);
}

}  // namespace
}  // namespace zvmp::test
