/*
 * Prefixes each message, ends it with a newline, and turns to the debugger only when WriteError
 * returns false.
 */
#include "platform/win/WinLog.hpp"

#include <string>
#include <utility>

#include "platform/win/WideText.hpp"

namespace dca::win {

WinLog::WinLog(std::string prefix) : prefix_(std::move(prefix)) {}

void WinLog::Write(std::string_view message) {
  const std::string line = prefix_ + std::string(message) + "\n";
  if (!streams_.WriteError(line)) {
    OutputDebugStringW(Utf8ToWide(line).c_str());
  }
}

}  // namespace dca::win
