#pragma once

#include <expected>
#include <string>

namespace dca::qt {

/// The Qt platforms to open the window with, as a QT_QPA_PLATFORM list in Qt's order of trying,
/// from the first that can open it here; when none can, one message that says for each what is
/// missing. Asked before Qt starts: Qt ends a start on which no platform opens with an abort.
[[nodiscard]] std::expected<std::string, std::string> WindowPlatforms();

}  // namespace dca::qt
