/*
 * Resolves both standard streams once, in the constructor, and afterwards writes to the handle
 * each one ended up with. Output is connected before error, and the two share a single attempt to
 * attach the parent's console. Console text is converted to UTF-16; other text goes out as the
 * bytes given.
 */
#include "platform/win/WinStandardStreams.hpp"

#include <algorithm>
#include <string>

#include "platform/win/WideText.hpp"

namespace dca::win {
namespace {

// WriteFile and WriteConsoleW take a DWORD count; stay well below it.
constexpr std::size_t kLargestWrite = 1 << 20;

// GetStdHandle gives null for a missing handle and INVALID_HANDLE_VALUE on failure; a value that
// refers to nothing open yields FILE_TYPE_UNKNOWN.
bool IsRedirected(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

WinStandardStreams::WinStandardStreams(ParentConsole parent)
    : borrowConsole_(parent == ParentConsole::Borrow) {
  Connect(output_, STD_OUTPUT_HANDLE);
  Connect(error_, STD_ERROR_HANDLE);
}

void WinStandardStreams::Connect(Stream& stream, DWORD which) {
  HANDLE given = GetStdHandle(which);
  if (!IsRedirected(given)) {
    if (!borrowConsole_) {
      return;
    }
    // Started from a console without redirection: a GUI program has no handles of its own, so it
    // borrows its parent's console, if there is one.
    if (!attachTried_) {
      // A process that is attached to a console cannot attach again, so the second stream reuses
      // the first one's result.
      attachTried_ = true;
      attached_ = AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
    }
    if (!attached_) {
      return;
    }
    stream.owned.reset(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
    // CreateFileW reports failure with this value, not null; it is given up so that stream.owned
    // keeps no false handle, and stream.handle stays null.
    if (stream.owned.get() == INVALID_HANDLE_VALUE) {
      stream.owned.release();
      return;
    }
    given = stream.owned.get();
  }
  DWORD mode = 0;
  stream.handle = given;
  stream.console = GetConsoleMode(given, &mode) != FALSE;
}

bool WinStandardStreams::Write(const Stream& stream, std::string_view text) {
  if (stream.handle == nullptr) {
    return false;
  }
  if (stream.console) {
    const std::wstring wide = Utf8ToWide(text);
    std::wstring_view rest(wide);
    while (!rest.empty()) {
      const auto count = static_cast<DWORD>(std::min(rest.size(), kLargestWrite));
      DWORD written = 0;
      // A call may take part of the text; success with nothing written counts as failure, or the
      // loop would not end.
      if (WriteConsoleW(stream.handle, rest.data(), count, &written, nullptr) == FALSE ||
          written == 0) {
        return false;
      }
      rest.remove_prefix(written);
    }
    return true;
  }
  while (!text.empty()) {
    const auto count = static_cast<DWORD>(std::min(text.size(), kLargestWrite));
    DWORD written = 0;
    if (WriteFile(stream.handle, text.data(), count, &written, nullptr) == FALSE || written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

bool WinStandardStreams::WriteOutput(std::string_view text) {
  return Write(output_, text);
}

bool WinStandardStreams::WriteError(std::string_view text) {
  return Write(error_, text);
}

}  // namespace dca::win
