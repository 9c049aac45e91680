#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/FilePath.hpp"
#include "platform/ProgramFiles.hpp"
#include "tests/support/fakes/EventLog.hpp"

namespace dca::fake {

/// `path` for the standard library's file functions.
[[nodiscard]] inline std::filesystem::path StdPath(const FilePath& path) {
  return std::filesystem::path(path.Native());
}

/// The program's directory as a real, fresh and empty temporary directory, removed with its
/// contents when the fake goes. The presence test asks the file system and matches regular
/// files only, so a directory of the file's name counts as absent; reading reads the real file
/// and, as the services do, cannot open a directory and says why a file did not open (a missing
/// file, a folder, or anything else; a refusal can be set up).
/// Log entries: "ProgramFiles.ExecutableDirectory" (+ " unknown"),
/// "ProgramFiles.RampFileExists <path> yes" / "... no", "ProgramFiles.ReadFile <path>".
class FakeProgramFiles final : public ProgramFiles {
 public:
  /// Creates the directory; throws std::filesystem::filesystem_error when it cannot.
  explicit FakeProgramFiles(EventLog& log);
  ~FakeProgramFiles() override;

  /// The directory that ExecutableDirectory reports.
  [[nodiscard]] FilePath Directory() const { return FilePath(directory_.native()); }
  /// While set, ExecutableDirectory reports that the directory cannot be found.
  void SetDirectoryUnknown(bool unknown) { directoryUnknown_ = unknown; }
  /// Runs after each presence test has found its answer and before it returns, e.g. to remove
  /// the file between the test and the reading.
  void AfterPresenceTest(std::function<void(const FilePath&)> callback) {
    afterPresenceTest_ = std::move(callback);
  }

  /// While set, every ReadFile fails to open with this status (NotAllowed, CannotOpen, ...), as
  /// a file the user may not read would.
  void FailOpeningWith(std::optional<FileReadStatus> status) { openFailure_ = status; }

  /// Writes `bytes` unchanged as file `name` in the directory, replacing any file of that name;
  /// returns its path. Throws std::runtime_error when the file cannot be written.
  std::filesystem::path WriteFile(std::string_view name, std::string_view bytes) const;

  [[nodiscard]] int DirectoryQueries() const { return directoryQueries_; }
  /// The path of every presence test, in order.
  [[nodiscard]] const std::vector<FilePath>& PresenceTests() const { return presenceTests_; }

  [[nodiscard]] std::optional<FilePath> ExecutableDirectory() override;
  [[nodiscard]] bool RampFileExists(const FilePath& path) override;
  [[nodiscard]] FileContents ReadFile(const FilePath& path, std::size_t limit) override;

 private:
  EventLog& log_;
  std::filesystem::path directory_;
  bool directoryUnknown_ = false;
  std::function<void(const FilePath&)> afterPresenceTest_;
  std::optional<FileReadStatus> openFailure_;
  int directoryQueries_ = 0;
  std::vector<FilePath> presenceTests_;
};

}  // namespace dca::fake
