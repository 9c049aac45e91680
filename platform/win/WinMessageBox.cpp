/*
 * Shows a warning box by turning the UTF-8 title and message into UTF-16 and handing both to
 * MessageBoxW, which returns once the user has closed the box.
 */
#include "platform/win/WinMessageBox.hpp"

#include <windows.h>

#include <string>

#include "platform/win/WideText.hpp"

namespace dca::win {

void WinMessageBox::ShowWarning(NativeWindow owner, std::string_view title,
                                std::string_view message) {
  const std::wstring wideTitle = Utf8ToWide(title);
  const std::wstring wideMessage = Utf8ToWide(message);
  // One OK button: the answer carries nothing.
  static_cast<void>(MessageBoxW(reinterpret_cast<HWND>(owner), wideMessage.c_str(),
                                wideTitle.c_str(), MB_OK | MB_ICONEXCLAMATION));
}

}  // namespace dca::win
