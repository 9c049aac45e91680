#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/PathText.hpp"
#include "core/FilePath.hpp"
#include "platform/FileWriter.hpp"
#include "tests/support/fakes/EventLog.hpp"

namespace dca::fake {

/// Files saved in memory, in the order of the saves. Log entry: "FileWriter.SaveFile <path>"
/// (+ " failed").
class FakeFileWriter final : public FileWriter {
 public:
  explicit FakeFileWriter(EventLog& log) : log_(log) {}

  /// While set, every save fails with `error` and keeps nothing.
  void FailWith(std::optional<SaveError> error) { failure_ = std::move(error); }
  /// Each save that worked: the path and the bytes.
  [[nodiscard]] const std::vector<std::pair<FilePath, std::string>>& Saves() const {
    return saves_;
  }

  [[nodiscard]] std::expected<void, SaveError> SaveFile(const FilePath& path,
                                                        std::string_view bytes) override {
    if (failure_) {
      log_.Record("FileWriter.SaveFile " + PathToUtf8(path) + " failed");
      return std::unexpected(*failure_);
    }
    log_.Record("FileWriter.SaveFile " + PathToUtf8(path));
    saves_.emplace_back(path, std::string(bytes));
    return {};
  }

 private:
  EventLog& log_;
  std::optional<SaveError> failure_;
  std::vector<std::pair<FilePath, std::string>> saves_;
};

}  // namespace dca::fake
