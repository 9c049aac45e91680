#pragma once

#include <filesystem>
#include <optional>

#include "platform/ProgramFiles.hpp"

namespace dca::win {

/// `directory` in the \\?\ form (\\?\UNC\ for a share) when it is absolute (X:\ or a share)
/// and the ramp file's path in it would reach MAX_PATH, which FindFirstFileW and _wfopen take
/// only in that form; otherwise, or when it already has a \\?\ or \\.\ prefix, `directory`
/// itself.
[[nodiscard]] std::filesystem::path LongPathForm(const std::filesystem::path& directory);

/// The executable's directory from GetModuleFileNameW (in its long path form); the presence test
/// with FindFirstFileW.
class WinProgramFiles final : public ProgramFiles {
 public:
  /// Nullopt when the module's file name cannot be had.
  [[nodiscard]] std::optional<std::filesystem::path> ExecutableDirectory() override;

  /// True when FindFirstFileW on exactly `path` finds an entry that is neither a directory nor
  /// hidden nor a system file.
  [[nodiscard]] bool RampFileExists(const std::filesystem::path& path) override;
};

}  // namespace dca::win
