#pragma once

#include <string_view>

namespace dca {

/// The process's standard output and standard error, for the command line.
class StandardStreams {
 public:
  StandardStreams() = default;
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;
  virtual ~StandardStreams() = default;

  /// Writes UTF-8 `text` to standard output (as characters to a console, as bytes otherwise);
  /// false when not all of it could be written.
  [[nodiscard]] virtual bool WriteOutput(std::string_view text) = 0;

  /// The same for standard error.
  [[nodiscard]] virtual bool WriteError(std::string_view text) = 0;
};

}  // namespace dca
