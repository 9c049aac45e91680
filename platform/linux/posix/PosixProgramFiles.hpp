#pragma once

#include <cstddef>
#include <optional>

#include "platform/ProgramFiles.hpp"

namespace dca::posix {

/// The executable's directory from /proc/self/exe; a ramp file must be a regular file; files are
/// read with open and read.
class PosixProgramFiles final : public ProgramFiles {
 public:
  [[nodiscard]] std::optional<FilePath> ExecutableDirectory() override;
  [[nodiscard]] bool RampFileExists(const FilePath& path) override;
  /// A directory cannot be opened here, as on Windows, though POSIX opens it and only the read
  /// fails. A file that does not open says why from errno.
  [[nodiscard]] FileContents ReadFile(const FilePath& path, std::size_t limit) override;
};

}  // namespace dca::posix
