#pragma once

#include <expected>
#include <string_view>

#include "core/FilePath.hpp"

#include "platform/FileWriter.hpp"

namespace dca::posix {

/// Saves through a fresh temporary file in the target's folder, synced and then renamed over the
/// target. A new file gets the usual permissions (0666 less the umask), a replaced one keeps its
/// own; a symbolic link is followed, so the file it names is replaced.
class PosixFileWriter final : public FileWriter {
 public:
  [[nodiscard]] std::expected<void, SaveError> SaveFile(const FilePath& path,
                                                        std::string_view bytes) override;
};

}  // namespace dca::posix
