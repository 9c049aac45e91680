#pragma once

#include <expected>
#include <string>

namespace dca::qt {

/// The Qt platforms that can open the window here, as a QT_QPA_PLATFORM list in Qt's order of
/// trying; when none can, one message that says for each what is missing. Asked before Qt starts:
/// Qt ends a start on which no platform opens with an abort.
[[nodiscard]] std::expected<std::string, std::string> WindowPlatforms();

}  // namespace dca::qt
