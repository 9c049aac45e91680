#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/MessageBox.hpp"
#include "tests/support/fakes/EventLog.hpp"

namespace dca::fake {

/// One warning shown to the user.
struct ShownWarning {
  NativeWindow owner = 0;
  std::string title;
  std::string message;
  friend bool operator==(const ShownWarning&, const ShownWarning&) = default;
};

/// Boxes that the "user" closes at once. A callback set with WhileOpen runs while a box is open,
/// before ShowWarning returns, so a test can look at everything else at that moment.
/// Log entries: "MessageBox.ShowWarning <title>: <message>", then "MessageBox.Closed".
class FakeMessageBox final : public MessageBoxService {
 public:
  explicit FakeMessageBox(EventLog& log) : log_(log) {}

  void WhileOpen(std::function<void(const ShownWarning&)> callback) {
    whileOpen_ = std::move(callback);
  }

  [[nodiscard]] const std::vector<ShownWarning>& Shown() const { return shown_; }
  /// True only while a box is open.
  [[nodiscard]] bool IsOpen() const { return open_; }

  void ShowWarning(NativeWindow owner, std::string_view title, std::string_view message) override;

 private:
  EventLog& log_;
  std::function<void(const ShownWarning&)> whileOpen_;
  std::vector<ShownWarning> shown_;
  bool open_ = false;
};

}  // namespace dca::fake
