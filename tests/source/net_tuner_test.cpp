/*
 * Exercises a network source device against an HTTP server run by the test, where the path in the
 * URL picks how the server answers. A test opens a URL, awaits the end of the scan that this
 * starts, switches the data on with SetDataCallback and then waits for the event that ends the
 * stream. What arrived piles up in the client and is compared with the served bytes, so a move
 * within the stream adds to what came before. The server's list of requested paths shows what was
 * fetched and how often.
 */
#include <atomic>
#include <thread>

#include "platform/format.h"
#include "source_fixture.h"
#include "support/files.h"
#include "support/http_server.h"

namespace zvmp::test {
namespace {

using enum DeviceScanEvent;
using testing::ElementsAre;
using namespace std::chrono_literals;

class NetTuner : public testing::Test {
 protected:
  // A proxy set in the environment could otherwise take the requests meant for the test's server.
  static void SetUpTestSuite() { unsetenv("http_proxy"); }

  static ScanReport Open(Client& client, const std::u16string& url) {
    EXPECT_EQ(client.http->OpenUrl(url.c_str()), S_OK);
    return client.AwaitScan().back();
  }

  uint64_t Extent() {
    // Starts at 1, so that a call that succeeds without writing is not taken for an extent of 0.
    uint64_t size = 1;
    EXPECT_EQ(client_.device->GetValue(DEVPROP_ByteExtent, &size), S_OK);
    return size;
  }

  // Longer than the tuner reads ahead.
  const Bytes body_ = Packets({1, 2, 3}, 2500);
  // Members are built in this order and destroyed in the reverse: the server needs the body, and
  // the client closes its device while the sources and the server still exist.
  HttpServer server_{body_};
  Sources sources_;
  Client client_{sources_.NewDevice(SOURCE_DELIVERY_NETWORK | SOURCE_TYPE_NETWORK)};
};

TEST_F(NetTuner, FetchesAUrlOnceAndResumesAtAByteOffset) {
  client_.name = server_.Url("file%20a%3F.ts?x=1");
  // With no URL given, the device asks its name callback, which answers with client_.name.
  ASSERT_EQ(client_.http->OpenUrl(nullptr), S_OK);
  EXPECT_THAT(client_.AwaitScan(), ElementsAre(ScanReport{kStarted, 0}, ScanReport{kStep, 0, 100},
                                               ScanReport{kEnded, 0, 0, client_.name}));
  const TuneLocator locator = TuneLocator::FromName(client_.name);
  ASSERT_EQ(client_.device->Tune(&locator), S_OK);
  // Still one request: tuning to the URL that is already open does not fetch it again.
  EXPECT_THAT(server_.Paths(), ElementsAre("file%20a%3F.ts?x=1"));
  EXPECT_EQ(Extent(), body_.size());
  DeviceSeekMode mode;
  client_.device->GetSeekMode(&mode);
  EXPECT_EQ(mode, DeviceSeekMode::kAnywhere);
  client_.device->SetDataCallback();
  ASSERT_TRUE(client_.log->Await(ZVMP_EV_TUNER_EndOfStream));

  Bytes expected = body_;
  // The first offset lies 29 bytes into a packet, since 5319 * 188 is 999972, and leaves 409999 of
  // the 1410000 bytes; the second leaves none, yet the end is still announced.
  for (const size_t offset : {size_t{1'000'001}, body_.size()}) {
    ASSERT_EQ(client_.device->SetValue(DEVPROP_ByteOffset, uint64_t{offset}), S_OK);
    ASSERT_TRUE(client_.log->Await(ZVMP_EV_TUNER_EndOfStream));
    Append(expected, ByteSpan(body_).subspan(offset));
  }
  EXPECT_TRUE(client_.Stream() == expected);
  EXPECT_EQ(client_.http->SetByteOffset(body_.size() + 1), E_FAIL);
}

TEST_F(NetTuner, AStreamThatCannotSeekGoesOnWhereItWas) {
  ASSERT_EQ(Open(client_, server_.Url("live")).value, 0);
  EXPECT_EQ(Extent(), 0u);
  EXPECT_EQ(client_.http->SetByteOffset(5000), E_FAIL);
  client_.device->SetDataCallback();
  ASSERT_TRUE(client_.log->Await(ZVMP_EV_TUNER_EndOfStream));
  EXPECT_TRUE(client_.Stream() == body_);
}

// As two players of a host do: neither listens in on the other's stream, and a consumer that is full for a while
// misses nothing of its own.
TEST_F(NetTuner, EachUserFetchesItsOwnUrlAndLosesNoByteOfIt) {
  const Bytes other_body = Packets({4, 5}, 3000);
  const HttpServer other_server(other_body);
  Client other(sources_.NewDevice(SOURCE_DELIVERY_NETWORK | SOURCE_TYPE_NETWORK));
  std::atomic<int> offers = 0;
  // Both clients count on one atomic: counts 4 to 7 take the block, 8 to 11 refuse it with 0, and
  // so on in fours. The hook is set before the URLs open, so that it is in place for the first
  // delivery.
  for (Client* client : {&client_, &other})
    client->take = [&](uint32_t size) { return ++offers % 8 < 4 ? 0 : static_cast<int32_t>(size); };
  ASSERT_EQ(Open(client_, server_.Url("live")).value, 0);
  ASSERT_EQ(Open(other, other_server.Url("live")).value, 0);
  EXPECT_THAT(other_server.Paths(), ElementsAre("live"));
  for (Client* client : {&client_, &other}) {
    client->device->SetDataCallback();
    ASSERT_TRUE(client->log->Await(ZVMP_EV_TUNER_EndOfStream));
  }
  EXPECT_TRUE(client_.Stream() == body_);
  EXPECT_TRUE(other.Stream() == other_body);
}

TEST_F(NetTuner, AStreamThatBreaksOffIsLostNotEnded) {
  ASSERT_EQ(Open(client_, server_.Url("broken")).value, 0);
  client_.device->SetDataCallback();
  ASSERT_TRUE(client_.log->Await(ZVMP_EV_DTV_StreamLost));
  // Five whole packets and 60 bytes of a sixth: the incomplete packet is delivered too.
  EXPECT_EQ(client_.Stream().size(), 1000u);
  EXPECT_EQ(client_.log->Count(ZVMP_EV_TUNER_EndOfStream), 0u);
}

TEST_F(NetTuner, AStreamThatTheServerNoLongerMovesIsLostWhereItWasSent) {
  ASSERT_EQ(Open(client_, server_.Url("once")).value, 0);
  EXPECT_EQ(client_.http->SetByteOffset(5000), E_FAIL);
  client_.device->SetDataCallback();
  ASSERT_TRUE(client_.log->Await(ZVMP_EV_DTV_StreamLost));
  // Its reader waits for the bytes from there: nothing of the place where it was follows.
  EXPECT_TRUE(client_.Stream().empty());
  EXPECT_EQ(client_.log->Count(ZVMP_EV_TUNER_EndOfStream), 0u);
}

// How long the driver waits for a server to begin its answer.
constexpr auto kAnswerLimit = 30s;

TEST_F(NetTuner, AMoveWhoseAnswerIsLateReturnsAndItsStreamGoesOnFromThereOnceTheServerAnswers) {
  ASSERT_EQ(Open(client_, server_.Url("then-held")).value, 0);
  client_.device->SetDataCallback();
  ASSERT_TRUE(client_.log->Await(ZVMP_EV_TUNER_EndOfStream));
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(client_.http->SetByteOffset(5000), S_OK);
  // Half the limit, 15 s, tells a return that did not wait for the answer from one that ran into
  // the limit.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, kAnswerLimit / 2);
  EXPECT_EQ(client_.log->Count(ZVMP_EV_DTV_StreamLost), 0u);

  server_.AnswerHeld();
  ASSERT_TRUE(client_.log->Await(ZVMP_EV_TUNER_EndOfStream));
  Bytes expected = body_;
  Append(expected, ByteSpan(body_).subspan(5000));
  EXPECT_TRUE(client_.Stream() == expected);
  EXPECT_EQ(client_.log->Count(ZVMP_EV_DTV_StreamLost), 0u);
}

TEST_F(NetTuner, AStopCutsShortTheConnectionOfAMoveThatHasReturned) {
  ASSERT_EQ(Open(client_, server_.Url("then-held")).value, 0);
  ASSERT_EQ(client_.http->SetByteOffset(5000), S_OK);
  // The open made the first request and the move the second; a stop before that one has arrived
  // would not meet a pending connection.
  ASSERT_TRUE(Eventually([&] { return server_.Paths().size() == 2; }));
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(client_.http->Stop(), S_OK);
  ASSERT_TRUE(Eventually([&] { return server_.Abandoned() == 1; }));
  // Not only once its answer was due.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, kAnswerLimit / 2);
}

TEST_F(NetTuner, OpensNothingButItsOwnProtocols) {
  const std::u16string local = (BinFolder() / "source_test").u16string();
  for (const std::u16string& url :
       {local, u"file://" + local, u"concat:" + local, server_.Url("file", "tcp"), server_.Url("file", "mmsh"),
        server_.Url("file\r\nX: y"), server_.Url("missing")}) {
    EXPECT_EQ(Open(client_, url), (ScanReport{kEnded, -1, 0, url}));
  }
  // The other URLs failed before a request was sent, among them the one whose line break could
  // have added a header.
  EXPECT_THAT(server_.Paths(), ElementsAre("missing"));

  ComPtr<ISourceDevice> device;
  sources_.All(SOURCE_DELIVERY_NETWORK).at(1).As<ISourceContextControl>()->CreateSourceDevice(device.Put());
  Client mms(device);
  EXPECT_EQ(Open(mms, server_.Url("file")).value, -1);
  EXPECT_EQ(Open(mms, server_.Url("no-such-show", "mmsh")).value, -1);
  EXPECT_THAT(server_.Paths(), ElementsAre("missing", "no-such-show"));
}

TEST_F(NetTuner, ASilentServerHoldsUpNeitherAStopNorAClose) {
  client_.http->OpenUrl(server_.Url("stalled").c_str());
  ASSERT_TRUE(Eventually([&] { return server_.Paths().size() == 1; }));
  EXPECT_EQ(client_.http->Stop(), S_OK);
  EXPECT_THAT(client_.AwaitScan(), ElementsAre(ScanReport{kStarted, 0}, ScanReport{kStopped, -1}));

  const TuneLocator locator = TuneLocator::FromName(server_.Url("stalled"));
  // Tune blocks on the silent server, so it runs on a thread of its own; the jthread joins at the
  // end of the test, which thus finishes only if Close makes Tune return.
  const std::jthread tuner([&] { EXPECT_EQ(client_.device->Tune(&locator), E_FAIL); });
  ASSERT_TRUE(Eventually([&] { return server_.Paths().size() == 2; }));
  EXPECT_EQ(client_.device->Close(), S_OK);
}

}  // namespace
}  // namespace zvmp::test
