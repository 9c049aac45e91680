/*
 * Accepts a name when at least one character follows XWAYLAND and all are ASCII digits: XWAYLAND0
 * passes, XWAYLAND and XWAYLAND1a do not.
 */
#include "platform/linux/x11/XwaylandDetect.hpp"

#include <algorithm>

namespace dca::x11 {

bool IsXwaylandOutputName(std::string_view name) {
  constexpr std::string_view kPrefix = "XWAYLAND";
  if (!name.starts_with(kPrefix) || name.size() == kPrefix.size()) {
    return false;
  }
  const std::string_view number = name.substr(kPrefix.size());
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace dca::x11
