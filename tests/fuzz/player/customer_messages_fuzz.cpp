// The list of window messages that steer the player, read from its XML file and then asked about a few messages.
#include "broadcast/esg_container.h"
#include "fuzz/fuzz_target.h"
#include "player/customer_messages.h"
#include "support/files.h"

using namespace zvmp;

namespace {

// Ids 0 to 7 take in those that the seeds name, 1 to 6.
constexpr uint32_t kMessagesAsked = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const test::TempFolder folder;
  // The loader takes a path, so the input has to pass through a file.
  test::WriteFile(folder / "m.xml", ByteSpan(data, size));
  CustomerMessages messages;
  if (Failed(messages.LoadCustomerMessages(folder.Wide() + u"m.xml"))) return 0;
  for (uint32_t id = 0; id < kMessagesAsked; ++id) {
    // One object gets all sixteen messages by rising id, each id with both words 0 and then both
    // 1. Whatever state an earlier message leaves is still there for the later ones.
    for (const uintptr_t word : {uintptr_t{0}, uintptr_t{1}}) messages.HandleCustomerMessage({id, word, word});
  }
  return 0;
}

std::vector<Bytes> FuzzSeeds() {
  // The first seed has nested messages, one without attributes, and a negative parameter. The
  // second has limits and unblocking, with the limited message 1 asked before messages 2 and 3,
  // which unblock.
  return {broadcast::TextBytes(R"(<CustomerMessage><Message id="5">
    <action wParam="1" lParam="-1" action_str="MediaPlayerShow"/>
    <action wParam="2" lParam="9" value="LPARAM" action_str="MediaPlayerFileSwitch"/>
    <action wParam="4" action_str="BackCustMsg"><CustMsg/><CustMsg id="6" wParam="7" lParam="8"/></action>
    <action wParam="1" action_str="APP_Quit"/>
  </Message></CustomerMessage>)"),
          broadcast::TextBytes(R"(<CustomerMessage>
    <Message id="1" String="Limited" MessageLimit="2"><action action_str="MediaPlayerHide"/></Message>
    <Message id="2" UnblockMessage="1"/>
    <Message id="3" UnblockMessage="Limited"/>
    <Message id="4">
      <action id="1" act_limit="1" unblock_action="1" action_str="MediaPlayerStop"/>
      <action id="2" wParam="1" unblock_action="1" action_str="MediaPlayerResume"/>
    </Message>
  </CustomerMessage>)")};
}
