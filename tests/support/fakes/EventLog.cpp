/*
 * Searches the recorded events by how they start, leaving the log unchanged.
 */
#include "tests/support/fakes/EventLog.hpp"

#include <algorithm>

namespace dca::fake {

// An event is copied once even when several prefixes fit it, and no prefixes give an empty result.
std::vector<std::string> EventLog::Matching(
    std::initializer_list<std::string_view> prefixes) const {
  std::vector<std::string> matching;
  for (const std::string& event : events_) {
    if (std::any_of(prefixes.begin(), prefixes.end(),
                    [&event](std::string_view prefix) { return event.starts_with(prefix); })) {
      matching.push_back(event);
    }
  }
  return matching;
}

// "View.Set" also counts "View.SetSliderValue 1 -20", so a longer prefix narrows the count.
int EventLog::Count(std::string_view prefix) const {
  return static_cast<int>(std::count_if(events_.begin(), events_.end(), [prefix](const auto& e) {
    return std::string_view(e).starts_with(prefix);
  }));
}

}  // namespace dca::fake
