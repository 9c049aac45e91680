#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/GammaRamp.hpp"

namespace dca {

/// One output (a CRTC, a monitor, a Wayland output): the same id for as long as its screen is
/// open, also when the output goes and comes back.
using OutputId = std::uint64_t;

/// What the user knows an output by, as ScreenGamma::Listing gives it.
struct OutputInfo {
  OutputId id = 0;
  /// The output's own name where the platform has one (a connector such as "HDMI-1", a monitor
  /// device such as \\.\DISPLAY1); unique among the screen's outputs.
  std::string name;
  bool primary = false;
  /// Entries per channel of the output's gamma table.
  std::size_t gammaSize = kInputLevels;
};

/// A ramp for one output, as ScreenGamma::ApplyEach takes them.
struct OutputRamp {
  OutputId output = 0;
  const GammaRamp* ramp = nullptr;
};

/// Where a screen's news arrive: a descriptor that turns readable when outputs may have changed.
/// Empty when the screen tells of none (Windows tells through window messages instead).
class ChangeSource {
 public:
  ChangeSource() = default;
  explicit ChangeSource(int descriptor) : descriptor_(descriptor) {}

  /// Whether there is anything to watch.
  [[nodiscard]] bool Empty() const { return descriptor_ < 0; }
  /// The descriptor to watch for reading; the screen keeps it and reads it in TakeChanges.
  [[nodiscard]] int Descriptor() const { return descriptor_; }

 private:
  int descriptor_ = -1;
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
  /// screen with a change source learns of changes in TakeChanges.
  [[nodiscard]] virtual std::vector<OutputId> Outputs() = 0;

  /// The current ramp of `output`; nullopt when it gives none or is gone.
  [[nodiscard]] virtual std::optional<GammaRamp> Capture(OutputId output) = 0;

  /// Sends each ramp to its output, waiting for the display once for all of them; one result per
  /// entry, in order: false where the output refused its ramp or is gone.
  [[nodiscard]] virtual std::vector<bool> ApplyEach(std::span<const OutputRamp> ramps) = 0;

  /// Outputs() with their names: by default "output-" and the id, the first one primary, 256
  /// entries each.
  [[nodiscard]] virtual std::vector<OutputInfo> Listing();

  /// What to watch for news of the outputs; empty when the screen tells of none.
  [[nodiscard]] virtual ChangeSource Changes() const { return {}; }

  /// Reads what arrived on Changes() without blocking; true when outputs came, went or may have
  /// lost their ramp, after which Outputs() lists them as they are now.
  [[nodiscard]] virtual bool TakeChanges() { return false; }
};

inline std::vector<OutputInfo> ScreenGamma::Listing() {
  std::vector<OutputInfo> listing;
  for (const OutputId id : Outputs()) {
    listing.push_back(
        OutputInfo{id, "output-" + std::to_string(id), listing.empty(), kInputLevels});
  }
  return listing;
}

/// Sends `ramp` to `output` alone; false when it refuses it or is gone.
[[nodiscard]] inline bool ApplyOne(ScreenGamma& screen, OutputId output, const GammaRamp& ramp) {
  const OutputRamp entry{output, &ramp};
  const std::vector<bool> accepted = screen.ApplyEach(std::span(&entry, 1));
  return accepted.size() == 1 && accepted.front();
}

/// Whether a screen tells of monitors that come and go: a window needs it, a one-shot command
/// would only pay for setting it up.
enum class ChangeWatch { Watched, Unwatched };

/// Why a desktop gives no screen.
enum class NoScreenReason {
  NoDisplay,            ///< no display to talk to, or one without gamma (no RandR 1.2, ...)
  DesktopGivesNoGamma,  ///< the desktop lets no program set the ramp (a Wayland desktop without
                        ///< gamma control)
  Xwayland,             ///< an X server whose gamma changes nothing on the screen
  NoSessionBus,         ///< the session's gamma holder is reached through a session bus, and
                        ///< there is none
  ColourManagerUnreachable,  ///< the desktop takes the ramp from colour profiles, and colord
                             ///< cannot be reached
};

/// Why there is no screen, and what failed (a request, a call, a path) for the logs.
struct NoScreen {
  NoScreenReason reason = NoScreenReason::NoDisplay;
  std::string detail;
};

/// The desktop's screen, or why there is none.
using OpenedScreen = std::expected<std::unique_ptr<ScreenGamma>, NoScreen>;

/// Access to the desktop's screen.
class DisplayGammaService {
 public:
  DisplayGammaService() = default;
  DisplayGammaService(const DisplayGammaService&) = delete;
  DisplayGammaService& operator=(const DisplayGammaService&) = delete;
  virtual ~DisplayGammaService() = default;

  /// Takes the desktop's screen; never null when there is one.
  [[nodiscard]] virtual OpenedScreen OpenScreen() = 0;
};

}  // namespace dca
