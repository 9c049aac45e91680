#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/DisplayGamma.hpp"
#include "platform/linux/wayland/WaylandGammaSupport.hpp"

struct wl_display;

namespace dca::wayland {

/// The gamma table the protocol sends for `ramp` on an output of `gammaSize` entries: red, then
/// green, then blue, each channel resampled from its 256 words to `gammaSize` entries.
void FillGammaTable(const GammaRamp& ramp, std::size_t gammaSize,
                    std::vector<std::uint16_t>& table);

/// The same table, made from the one of `previous` (the ramp `table` was last filled for at
/// `gammaSize`, or null): only the channels that differ are resampled again, as a slider move
/// changes one channel.
void UpdateGammaTable(const GammaRamp& ramp, const GammaRamp* previous, std::size_t gammaSize,
                      std::vector<std::uint16_t>& table);

/// Connects to the Wayland display named by WAYLAND_DISPLAY (or `displayName`) only to see whether
/// it offers gamma control.
[[nodiscard]] WaylandGammaSupport ProbeWaylandGamma(const std::string& displayName = {});

/// The gamma of every output of a wlroots-style compositor, on a Wayland connection of its own.
/// The controls it takes are exclusive and the compositor restores its own ramp when they go, so
/// it lives in the gamma holder; the window talks to it through that. The protocol cannot read a
/// ramp: Capture gives the ramp last sent through this screen, nullopt before the first.
class WaylandScreenGamma final : public ScreenGamma {
 public:
  /// The screen of the display named by WAYLAND_DISPLAY (or `displayName`), each output's control
  /// taken and its gamma size known; null with the reason when there is none.
  struct OpenResult {
    std::unique_ptr<WaylandScreenGamma> screen;
    WaylandGammaSupport support = WaylandGammaSupport::NoConnection;
  };
  [[nodiscard]] static OpenResult Open(const std::string& displayName = {});

  ~WaylandScreenGamma() override;

  [[nodiscard]] std::vector<OutputId> Outputs() override;
  [[nodiscard]] std::optional<GammaRamp> Capture(OutputId output) override;
  /// Sends every ramp and waits for the compositor once for all of them.
  [[nodiscard]] std::vector<bool> ApplyEach(std::span<const OutputRamp> ramps) override;
  /// The Wayland connection's descriptor; empty once the compositor has gone.
  [[nodiscard]] ChangeSource Changes() const override;
  [[nodiscard]] bool TakeChanges() override;

  /// Whether the output's control was refused or withdrawn by the compositor (`failed`).
  [[nodiscard]] bool Refused(OutputId output) const;
  /// The gamma size the compositor gave `output`; 0 when unknown or refused.
  [[nodiscard]] std::uint32_t GammaSize(OutputId output) const;
  /// Whether the connection to the compositor still works.
  [[nodiscard]] bool Connected() const;

  struct State;

 private:
  explicit WaylandScreenGamma(std::unique_ptr<State> state);

  /// Waits for the compositor to answer everything sent so far; false when it has gone.
  bool Roundtrip();

  std::unique_ptr<State> state_;
};

}  // namespace dca::wayland
