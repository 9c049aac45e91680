#pragma once

#include <string>

#include "platform/DisplayGamma.hpp"
#include "platform/Log.hpp"

namespace dca::x11 {

/// The desktop's gamma over RandR, through a connection of its own to the X display named by
/// DISPLAY (or `displayName`).
class XRandRDisplayGamma final : public DisplayGammaService {
 public:
  /// `log` hears what no caller is there to hear: a change listener the server refused, a
  /// listing after a change that failed.
  explicit XRandRDisplayGamma(Log& log, std::string displayName = {},
                              ChangeWatch watch = ChangeWatch::Watched);

  /// No screen (NoDisplay) when the display cannot be reached, lacks RandR 1.2 or refuses a
  /// query; Xwayland when it is Xwayland. The error names the request that failed and how. A
  /// screen with no CRTC driving an output yet has no outputs until one is switched on. Its
  /// outputs are known by the names of the outputs their CRTCs drive ("HDMI-1"); a monitor
  /// switched off and on again keeps its name, also when the server gives it another CRTC.
  [[nodiscard]] OpenedScreen OpenScreen() override;

 private:
  Log& log_;
  std::string displayName_;
  ChangeWatch watch_;
};

}  // namespace dca::x11
