#pragma once

#include <windows.h>

#include <string_view>

#include "platform/Shell.hpp"

namespace dca::win {

/// COM on the calling thread for the shell (web address handlers may be COM shell extensions):
/// CoInitializeEx as a single-threaded apartment without OLE 1 DDE, and CoUninitialize at the
/// end of the scope when it succeeded.
class ComApartment {
 public:
  ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment();

  /// False when CoInitializeEx failed (for instance the thread is in another apartment already);
  /// the shell may then fail to open some addresses.
  [[nodiscard]] bool Ready() const { return SUCCEEDED(result_); }

 private:
  HRESULT result_;
};

/// ShellExecuteA "open" with the address, no parameters or directory, SW_SHOWNORMAL.
class WinShell final : public Shell {
 public:
  /// True when ShellExecuteA reports more than 32 (success).
  [[nodiscard]] bool OpenWebAddress(NativeWindow owner, std::string_view address) override;
};

}  // namespace dca::win
