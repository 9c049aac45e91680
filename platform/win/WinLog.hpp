#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/Log.hpp"
#include "platform/win/WinStandardStreams.hpp"

namespace dca::win {

/// The window's log: each line to the standard error the program was given (a file or a pipe
/// that whoever started it redirected it to, or a console it handed down), else to the debugger
/// through OutputDebugStringW. A program of the GUI subsystem started from Explorer has no standard
/// error, and one started from a console would write among the prompt's lines once the prompt is
/// back, so it borrows no console; a debugger or DebugView still shows every line.
class WinLog final : public Log {
 public:
  /// Each line starts with `prefix` (the program's name).
  explicit WinLog(std::string prefix);

  void Write(std::string_view message) override;

 private:
  std::string prefix_;
  WinStandardStreams streams_{WinStandardStreams::ParentConsole::Leave};
};

}  // namespace dca::win
