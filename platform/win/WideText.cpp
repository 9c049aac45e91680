#include "platform/win/WideText.hpp"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace dca::win {
namespace {

// Both calls take an int count.
int CountOf(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) {
    throw std::length_error("text too long for MultiByteToWideChar");
  }
  return static_cast<int>(size);
}

}  // namespace

// Without MB_ERR_INVALID_CHARS and WC_ERR_INVALID_CHARS both calls replace what is ill-formed
// with U+FFFD instead of failing, which is what every caller wants: a title or a path shown with
// a replacement character rather than not at all.
std::wstring Utf8ToWide(std::string_view text) {
  const int bytes = CountOf(text.size());
  if (bytes == 0) {
    return {};
  }
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, wide.data(), units);
  return wide;
}

std::string WideToUtf8(std::wstring_view text) {
  const int units = CountOf(text.size());
  if (units == 0) {
    return {};
  }
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), units, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

}  // namespace dca::win
