#pragma once

#include <string>
#include <string_view>

namespace dca::systemd {

/// How much a log line matters, as syslog counts (lower is graver).
enum class Priority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

/// Where a process without a terminal says what went wrong.
class LogSink {
 public:
  LogSink() = default;
  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;
  virtual ~LogSink() = default;

  virtual void Write(Priority priority, std::string_view message) = 0;
};

/// The systemd journal (`journalctl --user` shows it), or syslog where no journal listens; each
/// line carries `identifier` as its SYSLOG_IDENTIFIER.
class SystemLog final : public LogSink {
 public:
  explicit SystemLog(std::string_view identifier);
  void Write(Priority priority, std::string_view message) override;

 private:
  std::string identifier_;
};

}  // namespace dca::systemd
