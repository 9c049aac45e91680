#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/DisplayGamma.hpp"
#include "platform/linux/systemd/SystemLog.hpp"

namespace dca::wayland {

/// What a Wayland display offers for gamma.
enum class WaylandGammaSupport {
  NoConnection,  ///< no Wayland display to connect to
  NoProtocol,    ///< a Wayland desktop that gives programs no gamma control
  Offered,       ///< zwlr_gamma_control_manager_v1 is there
};

/// Connects to the Wayland display named by WAYLAND_DISPLAY (or `displayName`) only to see whether
/// it offers gamma control; takes no control.
[[nodiscard]] WaylandGammaSupport ProbeWaylandGamma(const std::string& displayName = {});

/// Why a Wayland screen could not be opened.
struct NoWaylandScreen {
  WaylandGammaSupport support = WaylandGammaSupport::NoConnection;
  std::string detail;
};

/// The gamma of every output of a wlroots-style compositor, on a Wayland connection of its own.
/// The controls it takes are exclusive and the compositor restores its own ramp when they go, so
/// it lives in the gamma holder; the window talks to it through that. The protocol cannot read a
/// ramp: Capture gives the ramp last sent through this screen, nullopt before the first.
class WaylandScreenGamma final : public ScreenGamma {
 public:
  /// The screen of the display named by WAYLAND_DISPLAY (or `displayName`), each output's control
  /// taken and its gamma size known. What the compositor refuses later goes to `log`.
  [[nodiscard]] static std::expected<std::unique_ptr<WaylandScreenGamma>, NoWaylandScreen> Open(
      systemd::LogSink& log, const std::string& displayName = {});

  ~WaylandScreenGamma() override;

  [[nodiscard]] std::vector<OutputId> Outputs() override;
  [[nodiscard]] std::optional<GammaRamp> Capture(OutputId output) override;
  /// Sends every ramp and waits for the compositor once for all of them.
  [[nodiscard]] std::vector<bool> ApplyEach(std::span<const OutputRamp> ramps) override;
  /// Each output by the name the compositor gives it ("DP-1"; "output-" and the id where it gives
  /// none), the first one as the primary, with its gamma size (0 while it has no control). An
  /// output keeps its id for as long as the screen is open, also when it goes and comes back.
  [[nodiscard]] std::vector<OutputInfo> Listing() override;
  /// The Wayland connection's descriptor; empty once the compositor has gone.
  [[nodiscard]] ChangeSource Changes() const override;
  [[nodiscard]] bool TakeChanges() override;

  /// The entries of the output's gamma table, as the holder lists them; 0 while the compositor
  /// gives it no control.
  [[nodiscard]] std::uint32_t GammaSize(OutputId output) const;

  struct State;

 private:
  explicit WaylandScreenGamma(std::unique_ptr<State> state);

  /// Waits for the compositor to answer everything sent so far; false when it has gone.
  bool Roundtrip();
  void Lose(const char* why);

  std::unique_ptr<State> state_;
};

}  // namespace dca::wayland
