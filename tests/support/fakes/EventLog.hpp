#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dca::fake {

/// One ordered record shared by all fakes of a test, so that the order of calls across seams can
/// be checked. Each entry is "<Seam>.<Call>" followed by its arguments, e.g.
/// "View.SetSliderValue 1 -20" or "ScreenGamma.Apply accepted".
class EventLog {
 public:
  void Record(std::string event) { events_.push_back(std::move(event)); }
  void Clear() { events_.clear(); }

  [[nodiscard]] const std::vector<std::string>& Events() const { return events_; }

  /// The entries that start with any of `prefixes`, in order.
  [[nodiscard]] std::vector<std::string> Matching(
      std::initializer_list<std::string_view> prefixes) const;

  /// How many entries start with `prefix`.
  [[nodiscard]] int Count(std::string_view prefix) const;

 private:
  std::vector<std::string> events_;
};

}  // namespace dca::fake
