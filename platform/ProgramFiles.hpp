#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/FilePath.hpp"

namespace dca {

/// How reading a file went.
enum class FileReadStatus {
  Read,        ///< `bytes` holds what was read
  NotFound,    ///< no such file, or a folder on the way is missing or is no folder
  IsFolder,    ///< the path names a folder
  NotAllowed,  ///< the user may not read the file (or a folder on the way)
  CannotOpen,  ///< did not open for any other reason
  CannotRead,  ///< opened, but reading failed part way
};

/// What reading a file gave: at most the limit asked for, and whether that was all of it.
struct FileContents {
  FileReadStatus status = FileReadStatus::CannotOpen;
  std::string bytes;
  bool complete = false;  ///< `bytes` is the whole file, not only its first bytes

  friend bool operator==(const FileContents&, const FileContents&) = default;
};

/// Where the program lives, and the files beside it.
class ProgramFiles {
 public:
  ProgramFiles() = default;
  ProgramFiles(const ProgramFiles&) = delete;
  ProgramFiles& operator=(const ProgramFiles&) = delete;
  virtual ~ProgramFiles() = default;

  /// The directory that holds the running executable, whatever the working directory is.
  [[nodiscard]] virtual std::optional<FilePath> ExecutableDirectory() = 0;

  /// True only when `path` names an ordinary file (not a directory, not hidden or system);
  /// opens nothing.
  [[nodiscard]] virtual bool RampFileExists(const FilePath& path) = 0;

  /// The first `limit` bytes of the file at `path` (all of it when it is no longer), unchanged.
  [[nodiscard]] virtual FileContents ReadFile(const FilePath& path, std::size_t limit) = 0;
};

}  // namespace dca
