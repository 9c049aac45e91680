#pragma once

#include <string_view>

#include "platform/StandardStreams.hpp"

namespace dca::posix {

/// File descriptors 1 and 2; the bytes go out unchanged (the terminal decodes UTF-8).
class PosixStandardStreams final : public StandardStreams {
 public:
  [[nodiscard]] bool WriteOutput(std::string_view text) override;
  [[nodiscard]] bool WriteError(std::string_view text) override;
};

}  // namespace dca::posix
