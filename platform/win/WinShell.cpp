#include "platform/win/WinShell.hpp"

#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include <string>

namespace dca::win {

ComApartment::ComApartment()
    : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}

ComApartment::~ComApartment() {
  // S_FALSE (already initialised on this thread) counts too and must be balanced.
  if (SUCCEEDED(result_)) {
    CoUninitialize();
  }
}

bool WinShell::OpenWebAddress(NativeWindow owner, std::string_view address) {
  const std::string file(address);
  const HINSTANCE result =
      ShellExecuteA(reinterpret_cast<HWND>(owner), "open", file.c_str(), "", "", SW_SHOWNORMAL);
  // Not a real handle: a value above 32 means success, anything else is an error code.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace dca::win
