#pragma once

#include <expected>
#include <string_view>

#include "core/FilePath.hpp"
#include "platform/Error.hpp"

namespace dca {

/// Why a file could not be saved; any file already at the path is then as it was.
enum class SaveProblem {
  NoFolder,        ///< the folder of the path does not exist
  NotWritable,     ///< no permission, or a read-only file system or file
  TargetIsFolder,  ///< the path names a folder
  DiskFull,        ///< no space left
  WriteFailed,     ///< any other failure while writing or replacing
};

/// Why a save failed: the kind the user is told, and the call that failed with the system's
/// words for the log.
struct SaveError {
  SaveProblem problem = SaveProblem::WriteFailed;
  Error error;

  friend bool operator==(const SaveError&, const SaveError&) = default;
};

/// Saving whole files.
class FileWriter {
 public:
  FileWriter() = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  virtual ~FileWriter() = default;

  /// Replaces the file at `path` with exactly `bytes`, all at once: a reader sees the old file
  /// or the new one, never a part; on failure no file is changed or left behind.
  [[nodiscard]] virtual std::expected<void, SaveError> SaveFile(const FilePath& path,
                                                                std::string_view bytes) = 0;
};

}  // namespace dca
