#pragma once

#include <filesystem>
#include <optional>

#include "platform/ProgramFiles.hpp"

namespace dca::win {

/// The executable's directory from GetModuleFileNameW; the presence test with FindFirstFileW.
class WinProgramFiles final : public ProgramFiles {
 public:
  /// Nullopt when the module's file name cannot be had.
  [[nodiscard]] std::optional<std::filesystem::path> ExecutableDirectory() override;

  /// True when FindFirstFileW on exactly `path` finds an entry that is neither a directory nor
  /// hidden nor a system file.
  [[nodiscard]] bool RampFileExists(const std::filesystem::path& path) override;
};

}  // namespace dca::win
