#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/systemd/SystemLog.hpp"

namespace dca::wltest {

/// A log sink that keeps every line, for tests that check what a holder or backend logs; safe to
/// write from a holder's thread while the test reads.
class RecordingLog final : public systemd::LogSink {
 public:
  struct Line {
    systemd::Priority priority;
    std::string message;
  };

  void Write(systemd::Priority priority, std::string_view message) override {
    const std::lock_guard lock(mutex_);
    lines_.push_back({priority, std::string(message)});
  }

  [[nodiscard]] std::vector<Line> Lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

  /// Whether a line of at least `priority`'s gravity says `part`.
  [[nodiscard]] bool Says(systemd::Priority priority, std::string_view part) const {
    const std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& line) {
      return line.priority <= priority && line.message.find(part) != std::string::npos;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace dca::wltest
