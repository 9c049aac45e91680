#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/DisplayGamma.hpp"
#include "platform/Log.hpp"
#include "platform/linux/colour/ProfileFolder.hpp"

namespace dca::colour::kwin {

/// Whether the Wayland compositor named by WAYLAND_DISPLAY sets each output's ICC profile through
/// kde_output_management_v2 (version 6 and later: KWin 6), which it then applies, calibration
/// included.
[[nodiscard]] bool OffersOutputProfiles();

/// The outputs' ramps as the calibration of their ICC profiles on KWin 6: capturing reads the
/// calibration of the profile kde_output_device_v2 names for the output (the identity when its
/// colours come from elsewhere), applying writes a profile of the ramp into the user's ICC folder
/// and sets it, for every output in one configuration (with the profile as the source of the
/// output's colours from version 8). Each output is known by the name KWin gives it. Watched,
/// outputs that come and go turn Changes() readable.
class OutputProfileScreen final : public ScreenGamma {
 public:
  /// The compositor's outputs, each of them told in full; what failed otherwise. `log` hears
  /// what goes wrong where no caller waits for an answer; it outlives the screen.
  [[nodiscard]] static std::expected<std::unique_ptr<OutputProfileScreen>, Error> Open(
      ProfileFolder folder, ChangeWatch watch, Log& log);
  OutputProfileScreen(const OutputProfileScreen&) = delete;
  OutputProfileScreen& operator=(const OutputProfileScreen&) = delete;
  ~OutputProfileScreen() override;

  /// Each output by the name the compositor gives it ("DP-1"), the first as the primary, with the
  /// calibration's 256 entries.
  [[nodiscard]] std::vector<OutputInfo> Listing() override;
  [[nodiscard]] std::expected<GammaRamp, Error> Capture(std::string_view name) override;
  [[nodiscard]] std::vector<Applied> ApplyEach(std::span<const OutputRamp> ramps) override;
  /// The Wayland connection, while watched and open.
  [[nodiscard]] ChangeSource Changes() const override;
  [[nodiscard]] bool TakeChanges() override;
  /// KWin keeps each output's profile in its own configuration and applies it at log-in.
  [[nodiscard]] bool KeepsRampsAtLogin() const override { return true; }
  /// Each output whose profile is ours gets back the profile and colour source that our first
  /// profile replaced (as ours record them), in one configuration; then our files go.
  [[nodiscard]] std::expected<void, Error> Forget() override;

  struct State;

 private:
  explicit OutputProfileScreen(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace dca::colour::kwin
