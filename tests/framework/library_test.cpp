/*
 * Loads a probe shared object from a folder that is not the executable's and checks that the
 * framework inside it reports its own folder, then follows a registered window message from
 * posting through a listener callback into an event log.
 */
#include <gtest/gtest.h>

#include "platform/module.h"
#include "support/event_log.h"
#include "support/files.h"
#include "zvmp/window_messages.h"

namespace zvmp {
namespace {

TEST(Library, RecordsItsOwnFolderAtLoad) {
  const std::u16string folder = (test::BinFolder() / "test_modules/framework/").u16string();
  const auto module = platform::Module::Load(folder + u"probe.dll");
  ASSERT_TRUE(module);
  EXPECT_EQ(module.Find<void()>("NoSuchExport"), nullptr);

  std::u16string recorded;
  module.Find<void(std::u16string*)>("GetModuleFolder")(&recorded);
  EXPECT_EQ(recorded, folder);
  EXPECT_EQ(platform::ExecutableFolder(), (test::BinFolder() / "").u16string());
}

TEST(Library, CarriesWindowMessagesToAListener) {
  const uint32_t message = ZVRegisterWindowMessage(u"VolumeUp");
  EXPECT_GE(message, 0xC000u);
  // Names match without regard to case, so this gets back the number already given to "VolumeUp".
  EXPECT_EQ(ZVRegisterWindowMessage(u"volumeup"), message);
  EXPECT_NE(ZVRegisterWindowMessage(u"VolumeDown"), message);

  const auto log = MakeObject<test::EventLog>();
  // The lambda captures nothing; it reaches the log through the sink pointer given along with it.
  const auto hear = [](void* sink, uint32_t id, uintptr_t wparam, uintptr_t lparam) {
    static_cast<test::EventLog*>(sink)->OnEvent(0, id, wparam, lparam);
  };
  WindowMessageListener* listener = nullptr;
  ASSERT_EQ(ZVListenToWindowMessages(hear, log.Get(), &listener), S_OK);
  ZVPostWindowMessage(message, 1, 2);
  EXPECT_EQ(log->Await(message), (test::LoggedEvent{message, 1, 2}));
  ZVStopListeningToWindowMessages(listener);
}

}  // namespace
}  // namespace zvmp
