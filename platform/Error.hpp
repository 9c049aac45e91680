#pragma once

#include <string>

namespace dca {

/// What failed and why, in words a log can print: {"RRSetCrtcGamma", "BadMatch"}. Every seam
/// returns its failures as std::expected<T, Error>.
struct Error {
  /// The step that failed: a request, a call, a path ("RRSetCrtcGamma", "open /dev/null").
  std::string what;
  /// Why, as the failing party said it ("BadMatch", "Permission denied"); may be empty.
  std::string why;

  /// "what: why", or `what` alone when there is no reason.
  [[nodiscard]] std::string Text() const { return why.empty() ? what : what + ": " + why; }

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace dca
