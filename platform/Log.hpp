#pragma once

#include <string_view>

namespace dca {

/// Where the program says what went wrong: standard error for the window and the command line,
/// the journal (or syslog) for the gamma holder. One log is handed down to every service.
class Log {
 public:
  Log() = default;
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  virtual ~Log() = default;

  /// Writes one line, `message` without a line end.
  virtual void Write(std::string_view message) = 0;
};

}  // namespace dca
