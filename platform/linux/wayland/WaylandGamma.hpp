#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DisplayGamma.hpp"
#include "platform/Error.hpp"
#include "platform/Log.hpp"

namespace dca::wayland {

/// What a Wayland display offers for gamma.
enum class WaylandGammaSupport {
  NoConnection,  ///< no Wayland display to connect to
  NoProtocol,    ///< a Wayland desktop that gives programs no gamma control
  Offered,       ///< zwlr_gamma_control_manager_v1 is there
};

/// Connects to the Wayland display named by WAYLAND_DISPLAY (or `displayName`) only to see whether
/// it offers gamma control; takes no control. Why a named display could not be reached goes to
/// `log`.
[[nodiscard]] WaylandGammaSupport ProbeWaylandGamma(Log& log, const std::string& displayName = {});

/// Why a Wayland screen could not be opened: what the display offers, and what failed.
struct NoWaylandScreen {
  WaylandGammaSupport support = WaylandGammaSupport::NoConnection;
  Error error;
};

/// The gamma of every output of a wlroots-style compositor, on a Wayland connection of its own.
/// The controls it takes are exclusive and the compositor restores its own ramp when they go, so
/// it lives in the gamma holder; the window talks to it through that. Outputs are known by the
/// compositor's names for them ("DP-1", from wl_output version 4 on); an output of an older
/// version is "wl_output-" and its global's number, which stays for the run. The protocol
/// cannot read a ramp: Capture gives the ramp last sent through this screen.
class WaylandScreenGamma final : public ScreenGamma {
 public:
  /// The screen of the display named by WAYLAND_DISPLAY (or `displayName`), each output's control
  /// taken and its gamma size known. What the compositor does unasked (a control withdrawn, its
  /// end) goes to `log`.
  [[nodiscard]] static std::expected<std::unique_ptr<WaylandScreenGamma>, NoWaylandScreen> Open(
      Log& log, const std::string& displayName = {});

  ~WaylandScreenGamma() override;

  /// Each named output, the first one as the primary (Wayland has none), with its gamma size (0
  /// while it has no control).
  [[nodiscard]] std::vector<OutputInfo> Listing() override;
  [[nodiscard]] std::expected<GammaRamp, Error> Capture(std::string_view name) override;
  /// Sends every ramp and waits for the compositor once for all of them.
  [[nodiscard]] std::vector<Applied> ApplyEach(std::span<const OutputRamp> ramps) override;
  /// The Wayland connection's descriptor; empty once the compositor has gone.
  [[nodiscard]] ChangeSource Changes() const override;
  [[nodiscard]] bool TakeChanges() override;

  struct State;

 private:
  explicit WaylandScreenGamma(std::unique_ptr<State> state);

  /// Sends one ramp's table, without waiting for the compositor.
  Applied Send(const OutputRamp& ramp);
  /// After the round trip that follows the tables: whether the output called `name` kept its
  /// control.
  [[nodiscard]] Applied Collect(std::string_view name) const;
  /// Reads what has arrived on the connection without blocking; false when it has broken.
  bool ReadArrived();
  /// Waits for the compositor to answer everything sent so far; false when it has gone.
  bool Roundtrip();
  void Lose(const char* why);

  std::unique_ptr<State> state_;
};

}  // namespace dca::wayland
