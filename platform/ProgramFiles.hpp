#pragma once

#include <filesystem>
#include <optional>

namespace dca {

/// Where the program lives, and the files beside it.
class ProgramFiles {
 public:
  ProgramFiles() = default;
  ProgramFiles(const ProgramFiles&) = delete;
  ProgramFiles& operator=(const ProgramFiles&) = delete;
  virtual ~ProgramFiles() = default;

  /// The directory that holds the running executable, whatever the working directory is.
  [[nodiscard]] virtual std::optional<std::filesystem::path> ExecutableDirectory() = 0;

  /// True only when `path` names an ordinary file (not a directory, not hidden or system);
  /// opens nothing.
  [[nodiscard]] virtual bool RampFileExists(const std::filesystem::path& path) = 0;
};

}  // namespace dca
