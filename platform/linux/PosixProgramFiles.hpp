#pragma once

#include <filesystem>
#include <optional>

#include "platform/ProgramFiles.hpp"

namespace dca::posix {

/// The executable's directory from /proc/self/exe; a ramp file must be a regular file.
class PosixProgramFiles final : public ProgramFiles {
 public:
  [[nodiscard]] std::optional<std::filesystem::path> ExecutableDirectory() override;
  [[nodiscard]] bool RampFileExists(const std::filesystem::path& path) override;
};

}  // namespace dca::posix
