/*
 * Registers, broadcasts and hears window messages through plain functions. A listener owns a
 * window whose callback passes messages on to the caller's function, until the caller hands the
 * listener back to be destroyed.
 */
#include "zvmp/window_messages.h"

#include <memory>

#include "platform/message_window.h"
#include "platform/text.h"
#include "zvmp/com_object.h"

namespace zvmp {

struct WindowMessageListener {
  platform::MessageWindow window;
};

uint32_t ZVRegisterWindowMessage(const char16_t* name) {
  uint32_t message = 0;
  // The result is dropped, so a failure shows as message 0.
  Guarded([&] {
    message = platform::RegisterWindowMessage(TextOrEmpty(name));
    return S_OK;
  });
  return message;
}

HRESULT ZVPostWindowMessage(uint32_t message, uintptr_t wparam, uintptr_t lparam) {
  return Guarded([&] {
    platform::BroadcastWindowMessage({message, wparam, lparam});
    return S_OK;
  });
}

HRESULT ZVListenToWindowMessages(WindowMessageFunction* function, void* context, WindowMessageListener** out) {
  if (function == nullptr || out == nullptr) return E_POINTER;
  *out = nullptr;
  return Guarded([&] {
    auto listener = std::make_unique<WindowMessageListener>();
    // Captures copies, because the closure outlives this call. What `context` points to must last
    // until listening stops.
    const auto hear = [=](const platform::WindowMessage& message) {
      function(context, message.id, message.wparam, message.lparam);
    };
    // On failure the unique_ptr destroys the listener, and the caller's pointer stays null.
    if (!listener->window.Open({}, hear)) return E_FAIL;
    *out = listener.release();
    return S_OK;
  });
}

void ZVStopListeningToWindowMessages(WindowMessageListener* listener) {
  std::unique_ptr<WindowMessageListener>{listener}.reset();
}

}  // namespace zvmp
