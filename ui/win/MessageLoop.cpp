/*
 * Pumps the thread's messages, offering each to the window's keyboard navigation before normal
 * dispatch.
 */
#include "ui/win/MessageLoop.hpp"

namespace dca::win {

void HandleMessage(HWND window, MSG& message) {
  if (window != nullptr && IsWindow(window) != FALSE &&
      IsDialogMessageW(window, &message) != FALSE) {
    return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

int RunMessageLoop(HWND window) {
  MSG message{};
  BOOL got = FALSE;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    // An error yields -1, which is nonzero and would otherwise count as a message.
    if (got == -1) {
      return 1;
    }
    HandleMessage(window, message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace dca::win
