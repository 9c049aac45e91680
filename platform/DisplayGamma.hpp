#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/GammaRamp.hpp"
#include "platform/Error.hpp"

namespace dca {

/// What the user knows an output by, as ScreenGamma::Listing gives it.
struct OutputInfo {
  /// The key of the output through the seam, the same for the whole run, also when the output
  /// goes and comes back: the platform's own name where it has one (a connector such as
  /// "HDMI-1", a monitor device such as \\.\DISPLAY1, a Wayland output's name, a colour
  /// device's connector), else one the screen made that stays for the run; unique among the
  /// screen's outputs.
  std::string name;
  bool primary = false;
  /// Entries per channel of the output's gamma table.
  std::size_t gammaSize = kInputLevels;
  /// Whether the output shows advanced colour (HDR), where the platform may not apply a ramp as
  /// it does in SDR.
  bool advancedColour = false;

  friend bool operator==(const OutputInfo&, const OutputInfo&) = default;
};

/// A ramp for one output, as ScreenGamma::ApplyEach takes them; both outlive the call.
struct OutputRamp {
  std::string_view name;
  const GammaRamp* ramp = nullptr;
};

/// One output's answer to a ramp sent to it: nothing, or why it did not take it.
using Applied = std::expected<void, Error>;

/// Where a screen's news arrive while the program is idle: a descriptor that turns readable when
/// outputs may have changed. Empty when the screen tells of none (Windows tells through window
/// messages instead).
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
/// ramp of its own and is known by its name; the platform only moves the 768 words, the
/// arithmetic stays above it.
class ScreenGamma {
 public:
  ScreenGamma() = default;
  ScreenGamma(const ScreenGamma&) = delete;
  ScreenGamma& operator=(const ScreenGamma&) = delete;
  virtual ~ScreenGamma() = default;

  /// The outputs that drive a display now, primary first, as far as the screen has learned.
  [[nodiscard]] virtual std::vector<OutputInfo> Listing() = 0;

  /// The current ramp of the output called `name`, or why there is none (gone, gives none).
  [[nodiscard]] virtual std::expected<GammaRamp, Error> Capture(std::string_view name) = 0;

  /// Sends each ramp to its output, waiting for the display once for all of them; one answer per
  /// entry, in order.
  [[nodiscard]] virtual std::vector<Applied> ApplyEach(std::span<const OutputRamp> ramps) = 0;

  /// What to watch for news that arrive while the program is idle; empty when the screen tells
  /// of none.
  [[nodiscard]] virtual ChangeSource Changes() const { return {}; }

  /// Without blocking: true when outputs came, went or may have lost their ramp since the last
  /// call, by what arrived on Changes() and by the news that earlier calls read while they waited
  /// for an answer. The controller calls it after every apply and whenever Changes() turns
  /// readable; Listing() then gives the outputs as they are now.
  [[nodiscard]] virtual bool TakeChanges() { return false; }

  /// Whether the desktop itself keeps each output's ramp across log-out (a colour profile does),
  /// so that nothing needs to apply it again at log-in.
  [[nodiscard]] virtual bool KeepsRampsAtLogin() const { return false; }

  /// Takes back what the screen keeps of the program beyond the ramp in force: where the ramp is
  /// a colour profile, each output's default becomes again the profile it had before the
  /// program's first change (none where it had none) and the program's profiles are removed.
  /// Elsewhere there is nothing to take back.
  [[nodiscard]] virtual std::expected<void, Error> Forget() { return {}; }
};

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

/// Why there is no screen, and what failed (a request, a call, a path) for the log.
struct NoScreen {
  NoScreenReason reason = NoScreenReason::NoDisplay;
  Error error;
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
