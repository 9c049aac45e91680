#pragma once

#include <cstddef>
#include <optional>

#include "platform/ProgramFiles.hpp"

namespace dca::win {

/// `directory` in the \\?\ form (\\?\UNC\ for a share) when it is absolute (X:\ or a share)
/// and the ramp file's path in it would reach MAX_PATH, which FindFirstFileW and CreateFileW take
/// only in that form; otherwise, or when it already has a \\?\ or \\.\ prefix, `directory`
/// itself.
[[nodiscard]] FilePath LongPathForm(const FilePath& directory);

/// The executable's directory from GetModuleFileNameW (in its long path form); the presence test
/// with FindFirstFileW; files read with CreateFileW and ReadFile.
class WinProgramFiles final : public ProgramFiles {
 public:
  /// Nullopt when the module's file name cannot be had.
  [[nodiscard]] std::optional<FilePath> ExecutableDirectory() override;

  /// True when FindFirstFileW on exactly `path` finds an entry that is neither a directory nor
  /// hidden nor a system file.
  [[nodiscard]] bool RampFileExists(const FilePath& path) override;

  /// Shares the file with readers and writers; a directory cannot be opened. A file that does not
  /// open says why from GetLastError.
  [[nodiscard]] FileContents ReadFile(const FilePath& path, std::size_t limit) override;
};

}  // namespace dca::win
