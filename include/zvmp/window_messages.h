// Named messages between the host and the players of its process: the customer messages of "CustomerMessage.xml"
// and the players' replies to them.
#pragma once

#include "zvmp/types.h"

namespace zvmp {

struct WindowMessageListener;
using WindowMessageFunction = void(void* context, uint32_t message, uintptr_t wparam, uintptr_t lparam);

/// The number of the message with this name, from 0xC000 on. Letter case is ignored. 0 for a null or empty name.
ZVMP_EXPORT uint32_t ZVRegisterWindowMessage(const char16_t* name);

/// Posts a message to every open player and every listener, and returns without waiting for them.
ZVMP_EXPORT HRESULT ZVPostWindowMessage(uint32_t message, uintptr_t wparam, uintptr_t lparam);

/// Has `function` called for every message from now on, in order, on a thread of the listener's own.
ZVMP_EXPORT HRESULT ZVListenToWindowMessages(WindowMessageFunction* function, void* context,
                                             WindowMessageListener** out);

/// Ends a listener, and waits for a call in progress unless it is made from that call.
ZVMP_EXPORT void ZVStopListeningToWindowMessages(WindowMessageListener* listener);

}  // namespace zvmp
