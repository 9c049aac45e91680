#pragma once

#include <windows.h>

#include "ui/win/MessageLoop.hpp"

namespace dca::wintest {

/// Handles the messages already waiting in the thread's queue as the program's loop does, then
/// returns; stops at a WM_QUIT.
inline void HandleWaitingMessages(HWND window) {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE && message.message != WM_QUIT) {
    win::HandleMessage(window, message);
  }
}

}  // namespace dca::wintest
