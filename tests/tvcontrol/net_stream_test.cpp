// The network control, with the network tuner and a server on loopback.

#include <gmock/gmock.h>

#include "receiver/receiver.h"
#include "support/http_server.h"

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
  for (const std::u16string& url : {server_.Url("missing"), refused}) {
    EXPECT_EQ(tv_.Open(context_.Get(), url.c_str()), S_FALSE);
    EXPECT_EQ(other, u"");
  }
  EXPECT_EQ(tv_.Open(context_.Get(), (u"MMS" + refused.substr(4)).c_str()), S_FALSE);
  EXPECT_EQ(other, u"rtsp" + refused.substr(4));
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
