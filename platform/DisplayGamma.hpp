#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/GammaRamp.hpp"

namespace dca {

/// One output (a CRTC, a monitor, a Wayland output): the same id for as long as its screen is
/// open, also when the output goes and comes back.
using OutputId = std::uint64_t;

/// A ramp for one output, as ScreenGamma::ApplyEach takes them.
struct OutputRamp {
  OutputId output = 0;
  const GammaRamp* ramp = nullptr;
};

/// The screen's gamma devices, held open for the rest of the run once taken. Each output has a
/// ramp of its own; the platform only moves the 768 words, the arithmetic stays above it.
class ScreenGamma {
 public:
  ScreenGamma() = default;
  ScreenGamma(const ScreenGamma&) = delete;
  ScreenGamma& operator=(const ScreenGamma&) = delete;
  virtual ~ScreenGamma() = default;

  /// The outputs that drive a display now, primary first, as far as the screen has learned: a
  /// screen with a ChangeDescriptor() learns of changes in TakeChanges.
  [[nodiscard]] virtual std::vector<OutputId> Outputs() = 0;

  /// The current ramp of `output`; nullopt when it gives none or is gone.
  [[nodiscard]] virtual std::optional<GammaRamp> Capture(OutputId output) = 0;

  /// Sends the whole ramp to `output`; false when it refuses it or is gone.
  [[nodiscard]] virtual bool Apply(OutputId output, const GammaRamp& ramp) = 0;

  /// Sends each ramp to its output, as Apply would one after the other, but lets a backend wait
  /// for the display once for all of them; one result per entry, in order.
  [[nodiscard]] virtual std::vector<bool> ApplyEach(std::span<const OutputRamp> ramps) {
    std::vector<bool> accepted;
    accepted.reserve(ramps.size());
    for (const OutputRamp& entry : ramps) {
      accepted.push_back(entry.ramp != nullptr && Apply(entry.output, *entry.ramp));
    }
    return accepted;
  }

  /// A descriptor that turns readable when outputs may have changed; -1 when there is none.
  /// The caller only watches it; TakeChanges reads it.
  [[nodiscard]] virtual int ChangeDescriptor() const { return -1; }

  /// Reads what arrived on ChangeDescriptor() without blocking; true when outputs came, went or
  /// may have lost their ramp, after which Outputs() lists them as they are now.
  [[nodiscard]] virtual bool TakeChanges() { return false; }
};

/// Access to the desktop's screen.
class DisplayGammaService {
 public:
  DisplayGammaService() = default;
  DisplayGammaService(const DisplayGammaService&) = delete;
  DisplayGammaService& operator=(const DisplayGammaService&) = delete;
  virtual ~DisplayGammaService() = default;

  /// Takes the desktop's screen; null when there is none to take.
  [[nodiscard]] virtual std::unique_ptr<ScreenGamma> OpenScreen() = 0;

  /// Whether this desktop lets programs set the display's ramp at all; false once OpenScreen()
  /// has found one that does not (a Wayland desktop without gamma control, Xwayland).
  [[nodiscard]] virtual bool DesktopGivesGamma() const { return true; }
};

}  // namespace dca
