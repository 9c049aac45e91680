#include "platform/win/WinLog.hpp"

#include <string>
#include <utility>

#include "platform/win/WideText.hpp"

namespace dca::win {

WinLog::WinLog(std::string prefix) : prefix_(std::move(prefix)) {
  const HANDLE given = GetStdHandle(STD_ERROR_HANDLE);
  if (given != nullptr && given != INVALID_HANDLE_VALUE &&
      GetFileType(given) != FILE_TYPE_UNKNOWN) {
    DWORD mode = 0;
    error_ = given;
    console_ = GetConsoleMode(given, &mode) != FALSE;
  }
}

bool WinLog::WriteError(const std::string& line) const {
  DWORD written = 0;
  if (console_) {
    const std::wstring wide = Utf8ToWide(line);
    return WriteConsoleW(error_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) !=
           FALSE;
  }
  return WriteFile(error_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) !=
         FALSE;
}

void WinLog::Write(std::string_view message) {
  const std::string line = prefix_ + std::string(message) + "\n";
  if (error_ == nullptr || !WriteError(line)) {
    OutputDebugStringW(Utf8ToWide(line).c_str());
  }
}

}  // namespace dca::win
