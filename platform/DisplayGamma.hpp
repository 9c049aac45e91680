#pragma once

#include <memory>

#include "core/GammaRamp.hpp"

namespace dca {

/// The screen's gamma device, held open for the rest of the run once taken.
class ScreenGamma {
 public:
  ScreenGamma() = default;
  ScreenGamma(const ScreenGamma&) = delete;
  ScreenGamma& operator=(const ScreenGamma&) = delete;
  virtual ~ScreenGamma() = default;

  /// Fills all 768 words of `ramp` with the display's current ramp; false when it gives none.
  [[nodiscard]] virtual bool Capture(GammaRamp& ramp) = 0;

  /// Sends the whole ramp to the desktop's screen device; false when the display refuses it.
  [[nodiscard]] virtual bool Apply(const GammaRamp& ramp) = 0;
};

/// Access to the desktop's screen.
class DisplayGammaService {
 public:
  DisplayGammaService() = default;
  DisplayGammaService(const DisplayGammaService&) = delete;
  DisplayGammaService& operator=(const DisplayGammaService&) = delete;
  virtual ~DisplayGammaService() = default;

  /// Takes the desktop's screen device; null when there is none to take.
  [[nodiscard]] virtual std::unique_ptr<ScreenGamma> OpenScreen() = 0;
};

}  // namespace dca
