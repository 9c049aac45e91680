#include "platform/linux/systemd/SystemLog.hpp"

#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <string>

namespace dca::systemd {
namespace {

constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

}  // namespace

SystemLog::SystemLog(std::string_view identifier) : identifier_(identifier) {}

void SystemLog::Write(std::string_view message) {
  const std::string text(message);
  // sd_journal_send drops the line without a word where no journal listens.
  if (access(kJournalSocket, W_OK) != 0 ||
      sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%d", LOG_WARNING,
                      "SYSLOG_IDENTIFIER=%s", identifier_.c_str(), nullptr) < 0) {
    // A system with a plain syslog daemon, or none (then nothing is kept).
    openlog(identifier_.c_str(), LOG_PID, LOG_USER);
    ::syslog(LOG_WARNING, "%s", text.c_str());
    closelog();
  }
}

}  // namespace dca::systemd
