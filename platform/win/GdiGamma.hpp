#pragma once

#include "platform/DisplayGamma.hpp"

namespace dca::win {

/// The screen's monitors through GDI, each known by its device name (\\.\DISPLAY1) and adjusted
/// through a device context of its own (the desktop's DC refuses gamma on extended desktops);
/// when no monitor's DC gives a ramp, the desktop's DC stands for the whole screen. Each write is
/// read back and tried again, as drivers may fail a first call or report success and ignore the
/// ramp. A monitor that shows advanced colour (HDR) is listed as such. Tells of display changes
/// through window messages, not through Changes().
class GdiDisplayGamma final : public DisplayGammaService {
 public:
  /// Always a screen; without a monitor's DC or the desktop's it has no outputs until a display
  /// change brings one.
  [[nodiscard]] OpenedScreen OpenScreen() override;
};

}  // namespace dca::win
