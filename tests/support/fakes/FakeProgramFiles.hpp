#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ProgramFiles.hpp"
#include "tests/support/fakes/EventLog.hpp"

namespace dca::fake {

/// The program's directory as a real, fresh and empty temporary directory, removed with its
/// contents when the fake goes. The presence test asks the file system and matches regular
/// files only, so a directory of the file's name counts as absent.
/// Log entries: "ProgramFiles.ExecutableDirectory" (+ " unknown"),
/// "ProgramFiles.RampFileExists <path> yes" / "... no".
class FakeProgramFiles final : public ProgramFiles {
 public:
  /// Creates the directory; throws std::filesystem::filesystem_error when it cannot.
  explicit FakeProgramFiles(EventLog& log);
  ~FakeProgramFiles() override;

  /// The directory that ExecutableDirectory reports.
  [[nodiscard]] const std::filesystem::path& Directory() const { return directory_; }
  /// While set, ExecutableDirectory reports that the directory cannot be found.
  void SetDirectoryUnknown(bool unknown) { directoryUnknown_ = unknown; }
  /// Runs after each presence test has found its answer and before it returns, e.g. to remove
  /// the file between the test and the reading.
  void AfterPresenceTest(std::function<void(const std::filesystem::path&)> callback) {
    afterPresenceTest_ = std::move(callback);
  }

  /// Writes `bytes` unchanged as file `name` in the directory, replacing any file of that name;
  /// returns its path. Throws std::runtime_error when the file cannot be written.
  std::filesystem::path WriteFile(std::string_view name, std::string_view bytes) const;

  [[nodiscard]] int DirectoryQueries() const { return directoryQueries_; }
  /// The path of every presence test, in order.
  [[nodiscard]] const std::vector<std::filesystem::path>& PresenceTests() const {
    return presenceTests_;
  }

  [[nodiscard]] std::optional<std::filesystem::path> ExecutableDirectory() override;
  [[nodiscard]] bool RampFileExists(const std::filesystem::path& path) override;

 private:
  EventLog& log_;
  std::filesystem::path directory_;
  bool directoryUnknown_ = false;
  std::function<void(const std::filesystem::path&)> afterPresenceTest_;
  int directoryQueries_ = 0;
  std::vector<std::filesystem::path> presenceTests_;
};

}  // namespace dca::fake
