#pragma once

#include <expected>
#include <string_view>

#include "core/FilePath.hpp"

#include "platform/FileWriter.hpp"

namespace dca::win {

/// Saves through a fresh temporary file in the target's folder, flushed and then moved over the
/// target with MoveFileExW (replacing it, written through). A read-only target is refused.
class WinFileWriter final : public FileWriter {
 public:
  [[nodiscard]] std::expected<void, SaveError> SaveFile(const FilePath& path,
                                                        std::string_view bytes) override;
};

}  // namespace dca::win
