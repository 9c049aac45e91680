#pragma once

#include <optional>
#include <string_view>

#include "core/FilePath.hpp"

namespace dca {

/// Why a file could not be saved; any file already at the path is then as it was.
enum class SaveProblem {
  NoFolder,        ///< the folder of the path does not exist
  NotWritable,     ///< no permission, or a read-only file system or file
  TargetIsFolder,  ///< the path names a folder
  DiskFull,        ///< no space left
  WriteFailed,     ///< any other failure while writing or replacing
};

/// Saving whole files.
class FileWriter {
 public:
  FileWriter() = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  virtual ~FileWriter() = default;

  /// Replaces the file at `path` with exactly `bytes`, all at once: a reader sees the old file
  /// or the new one, never a part; on failure no file is changed or left behind. nullopt means
  /// saved.
  [[nodiscard]] virtual std::optional<SaveProblem> SaveFile(const FilePath& path,
                                                            std::string_view bytes) = 0;
};

}  // namespace dca
