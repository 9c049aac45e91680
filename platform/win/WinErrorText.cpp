/*
 * Asks Windows to describe an error code and puts the trimmed UTF-8 result into an Error.
 */
#include "platform/win/WinErrorText.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "platform/win/WideText.hpp"
#include "platform/win/WinHandles.hpp"

namespace dca::win {

std::string SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores a LocalAlloc pointer in `buffer`, hence
  // the cast; IGNORE_INSERTS leaves %1 unexpanded, since no arguments are passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const LocalMemory<wchar_t> held(buffer);
  std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  if (!text.empty()) {
    return WideToUtf8(text);
  }
  // "0x", eight digits and the terminator take 11 chars; 0x1234 gives "error 0x00001234".
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  return std::string("error ") + hex;
}

Error SystemError(std::string what, DWORD code) {
  return Error{std::move(what), SystemErrorText(code)};
}

}  // namespace dca::win
