#pragma once

#include <windows.h>

namespace dca::win {

/// Handles one message as the program's loop does: keyboard navigation of `window` (Tab, arrow
/// keys to a focused scroll bar, Space on a focused button) through IsDialogMessageW, everything
/// else translated and dispatched.
void HandleMessage(HWND window, MSG& message);

/// Runs the thread's messages until WM_QUIT; returns its exit code.
int RunMessageLoop(HWND window);

}  // namespace dca::win
