// The members that stand alone: the buffers, the notifier, the customer messages, the turnstile and the report
// gate.
#include <random>
#include <thread>

#include <gmock/gmock.h>

#include "player/media_buffer.h"
#include "player/notifier.h"
#include "player/report_gate.h"
#include "player/turnstile.h"
#include "support/event_log.h"
#include "support/module_folder.h"
#include "support/test_clock.h"

namespace zvmp::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The fixed seed repeats the same 20,000 steps on each run. Accepted bytes and delivered bytes are
// collected separately, and the second string must be the beginning of the first.
TEST(MediaBuffer, RandomWritesAndReadsLoseNoByte) {
  const auto buffer = MakeObject<CZvmpMediaBuffer>(1000);
  std::minstd_rand random(1);
  Bytes written, read;
  for (int i = 0; i < 20'000; ++i) {
    const auto size = static_cast<uint32_t>(random() % 600 + 1);
    Bytes block(size);
    const uint8_t* region = nullptr;
    uint32_t lent = 0;
    switch (random() % 3) {
      case 0:
        std::ranges::generate(block, [&] { return static_cast<uint8_t>(random()); });
        if (buffer->Write(block.data(), size) == S_OK) Append(written, block);
        break;
      case 1:
        ASSERT_EQ(buffer->GetReadRegion(&region, size, &lent), S_OK);
        Append(read, {region, lent});
        break;
      default:
        // Asking for zero bytes ends the loan of an earlier region. Its bytes are already in read,
        // so Read has to go on behind them.
        buffer->GetReadRegion(&region, 0, &lent);
        if (buffer->Read(block.data(), size) == S_OK) Append(read, block);
    }
  }
  ASSERT_GT(read.size(), 500'000u);
  // The difference is what the buffer still holds, at most its capacity. Were more read than
  // written, the unsigned subtraction would wrap to a huge number and fail here too.
  ASSERT_LE(written.size() - read.size(), 1000u);
  written.resize(read.size());
  EXPECT_TRUE(read == written);
}

TEST(MediaBuffer, TakesAllOrNothingAndRefusesWhileBlocked) {
  const auto buffer = MakeObject<CZvmpMediaBuffer>(100);
  Bytes block(101);
  const uint8_t* region = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(buffer->Write(block.data(), 101), E_FAIL);
  EXPECT_EQ(buffer->Write(block.data(), 100), S_OK);
  EXPECT_EQ(buffer->Read(block.data(), 101), E_FAIL);
  EXPECT_EQ(buffer->Read(block.data(), 90), S_OK);
  EXPECT_EQ(buffer->Write(block.data(), 30), S_OK);
  // After 100 written, 90 read and 30 written, 40 bytes are held: 10 at the end of the storage and
  // 30 wrapped to its start. So 41 gets no region, and 40 gets just the 10 that lie in one piece.
  buffer->GetReadRegion(&region, 41, &size);
  EXPECT_EQ(region, nullptr);
  buffer->GetReadRegion(&region, 40, &size);
  EXPECT_EQ(size, 10u);
  // The 10 lent bytes still count as held, which leaves 60 free. Given back, they would make it
  // 70, and 61 would fit.
  EXPECT_EQ(buffer->Write(block.data(), 61), E_FAIL);  // The region is not yet free.

  buffer->Block();
  // With 40 bytes held and 60 free, a single byte is refused because of the block, not for lack of
  // data or room.
  EXPECT_EQ(buffer->Write(block.data(), 1), E_ACCESSDENIED);
  EXPECT_EQ(buffer->Read(block.data(), 1), E_ACCESSDENIED);
  EXPECT_EQ(buffer->GetReadRegion(&region, 1, &size), E_ACCESSDENIED);
  buffer->Reset();
  buffer->Unblock();
  buffer->Write(block.data(), 20);
  buffer->GetReadRegion(&region, 20, &size);
  EXPECT_EQ(size, 20u);
}

// Event 1 is posted before the first Start and event 2 is still waiting for Deliver when Stop
// comes, so both are lost. Event 3 is also posted before Deliver, but it is kept and arrives ahead
// of 4.
TEST(Notifier, DeliversOnlyBetweenItsReleaseAndItsStop) {
  const auto log = MakeObject<EventLog>();
  CNotifier notifier;
  notifier.Advise(1, log.Get());
  notifier.Post(1);
  EXPECT_EQ(notifier.Stop(), E_UNEXPECTED);
  ASSERT_EQ(notifier.Start(), S_OK);
  EXPECT_EQ(notifier.Start(), E_UNEXPECTED);
  const auto payload = std::make_shared<int>();
  notifier.Post(2, 0, 0, payload);
  EXPECT_EQ(notifier.Stop(), S_OK);
  // Stop has dropped the waiting event together with its share of the payload, so the test's own
  // pointer is the last one.
  EXPECT_EQ(payload.use_count(), 1);

  ASSERT_EQ(notifier.Start(), S_OK);
  notifier.Post(3);
  notifier.Deliver();
  notifier.Post(4);
  ASSERT_TRUE(log->Await(4));
  EXPECT_THAT(log->Codes(), ElementsAre(3, 4));
}

TEST(Notifier, TimersPostTheirIds) {
  TestClock clock;
  const auto log = MakeObject<EventLog>();
  CNotifier notifier;
  notifier.Advise(1, log.Get());
  EXPECT_EQ(notifier.SetOneShotTimer(1, 1s), E_POINTER);
  notifier.Start();
  notifier.Deliver();
  notifier.SetOneShotTimer(1, 1s);
  notifier.SetRepeatingTimer(2, 2s);
  notifier.SetRepeatingTimer(3, 1s);
  notifier.KillTimer(3);
  clock.SetSpeed(100);
  // The first beat of timer 2 takes two seconds. By then a one-second timer that repeated, or that
  // outlived its KillTimer, would have shown itself in the counts below.
  ASSERT_TRUE(log->Await(2) && log->Await(2) && log->Await(2));
  EXPECT_EQ(log->Count(1), 1u);
  EXPECT_EQ(log->Count(3), 0u);

  notifier.SetRepeatingTimer(ZVMP_EV_SYS_FreeMemory, 1s);
  EXPECT_GT(log->Await(ZVMP_EV_SYS_FreeMemory).value().p1, 0u);
}

class Customer : public ::testing::Test {
 protected:
  HRESULT Load(std::string_view xml) {
    WriteFile(folder_ / "m.xml", xml);
    const HRESULT result = messages_.LoadCustomerMessages(folder_.Wide() + u"m.xml");
    // Registration follows a failed load as well, so that a test can see what such a load leaves
    // behind.
    messages_.RegisterCustomerMessages();
    return result;
  }
  /// Each command's code, plus its parameter.
  std::vector<uintptr_t> Send(uint32_t id, uintptr_t wparam = 0, uintptr_t lparam = 0) {
    std::vector<uintptr_t> commands;
    // Code and parameter are added so that one number checks both: 0xA0107 below is code 0xA0007
    // with the parameter 0x100.
    for (const auto& [code, parameter] : messages_.HandleCustomerMessage({id, wparam, lparam}).commands)
      commands.push_back(code + parameter);
    return commands;
  }

  TempFolder folder_;
  CustomerMessages messages_;
};

TEST_F(Customer, AFileThatIsNoMessageListGivesNoMessages) {
  const std::string message = R"(<Message id="5"><action action_str="MediaPlayerHide"/></Message>)";
  for (const std::string& xml : {"<CustomerMessage>" + message, "<Other>" + message + "</Other>", std::string()}) {
    // A good list is loaded before each bad one, which shows that a failed load also takes away
    // the messages that were there.
    ASSERT_EQ(Load("<CustomerMessage>" + message + "</CustomerMessage>"), S_OK);
    EXPECT_EQ(Load(xml), E_FAIL);
    EXPECT_THAT(Send(5), IsEmpty());
  }
}

TEST_F(Customer, ActionsMatchTheWordsAndPassOneOn) {
  Load(R"(<CustomerMessage><Message id="5">
    <action wParam="1" lParam="-1" action_str="MediaPlayerShow"/>
    <action wParam="2" lParam="9" value="LPARAM" action_str="MediaPlayerFileSwitch"/>
    <action wParam="3" action_str="mediaplayershow"/>
    <action wParam="4" action_str="BackCustMsg"><CustMsg/><CustMsg id="6" wParam="7" lParam="8"/></action>
    <action wParam="5" action_str="MediaPlayerResume"/>
    <action wParam="9" action_str="APP_Quit"/>
    <action wParam="9" action_str="MediaPlayerHide"/>
  </Message></CustomerMessage>)");
  // The lParam of -1 lets 77 match. In the next check the action's lParam is 9 but 0x100 is sent:
  // with the value LPARAM it is passed on as the parameter.
  EXPECT_THAT(Send(5, 1, 77), ElementsAre(0xA0005));
  EXPECT_THAT(Send(5, 2, 0x100), ElementsAre(0xA0107));
  // The lower-case spelling does not give the code of MediaPlayerShow, and an action that names no
  // lParam does not match an lParam of 1.
  EXPECT_THAT(Send(5, 3), ElementsAre(0xF0000));
  EXPECT_THAT(Send(5, 3, 1), IsEmpty());
  EXPECT_THAT(Send(5, 5), IsEmpty());
  EXPECT_THAT(messages_.HandleCustomerMessage({5, 4, 0}).replies, ElementsAre(::testing::FieldsAre(6, 7, 8)));
  EXPECT_THAT(Send(5, 9), ElementsAre(0xA0006));
  EXPECT_THAT(Send(5, 1), IsEmpty());
}

TEST_F(Customer, LimitsHoldUntilTheyAreUnblocked) {
  Load(R"(<CustomerMessage>
    <Message id="1" String="Limited" MessageLimit="2"><action action_str="MediaPlayerHide"/></Message>
    <Message id="2" UnblockMessage="1"/>
    <Message id="3" UnblockMessage="Limited"/>
    <Message id="4">
      <action id="1" act_limit="1" unblock_action="1" action_str="MediaPlayerHide"/>
      <action id="2" wParam="1" unblock_action="1" action_str="MediaPlayerShow"/>
    </Message>
  </CustomerMessage>)");
  // The third Send of a round meets the limit of 2. Message 2 lifts it by id and message 3 by the
  // String name, so the next round starts afresh; nothing is checked after the 0.
  for (const uint32_t unblocker : {2, 3, 0}) {
    EXPECT_THAT((std::array{Send(1).size(), Send(1).size(), Send(1).size()}), ElementsAre(1, 1, 0));
    Send(unblocker);
  }
  // Braced lists are evaluated from left to right, so the four calls run in this order. Action 1
  // names itself in unblock_action, yet its second call is refused; it takes action 2 to free it.
  EXPECT_THAT((std::array{Send(4).size(), Send(4).size(), Send(4, 1).size(), Send(4).size()}),
              ElementsAre(1, 0, 1, 1));
}

TEST(Turnstile, AWorkerThatIsBeingJoinedIsTurnedAwayAtOnce) {
  const TestClock clock;
  Turnstile turnstile;
  const Turnstile::Turn turn(turnstile, Turnstile::Caller::kHost, false);
  auto verdict = Turnstile::Verdict::kEntered;
  platform::Thread writer;
  writer.Start("writer", [&](auto&) {
    verdict = Turnstile::Turn(turnstile, turnstile.PresentCaller(false), false).Result();
  });
  // The phase must be set before the Join. This thread holds the turn, so a writer that waited for
  // it would never end, and neither would the Join.
  const Turnstile::PhaseScope joining(turnstile, Turnstile::Phase::kJoiningWorkers);
  writer.Join();
  EXPECT_EQ(verdict, Turnstile::Verdict::kBusy);
}

// A sink that closes the player on one writer's thread shuts out every other writer, and its own once a Close
// from elsewhere has come.
TEST(ReportGate, AShutFromInsideAReportStillHearsOnlyThatThread) {
  ReportGate gate;
  std::vector<std::string> heard;  // In turns: each thread is joined before the next one.
  const auto report = [&](std::string what) { return [&heard, what] { heard.push_back(what); }; };
  const auto on_another_thread = [](const std::function<void()>& call) { std::thread(call).join(); };

  gate.Pass([&] {
    gate.Shut();
    report("closing")();
  });
  on_another_thread([&] { gate.Pass(report("another writer")); });
  gate.Pass(report("the same writer"));
  // This Shut comes from outside a report, so it also ends the exception made for the thread that
  // shut the gate from within.
  on_another_thread([&] { gate.Shut(); });
  gate.Pass(report("after the Close"));
  EXPECT_THAT(heard, ElementsAre("closing", "the same writer"));
}

}  // namespace
}  // namespace zvmp::test
