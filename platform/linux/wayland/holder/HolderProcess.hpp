#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/DisplayGamma.hpp"
#include "platform/linux/systemd/SystemLog.hpp"
#include "platform/linux/wayland/holder/HolderService.hpp"

namespace dca::holder {

/// What a holder serves: the screen, and the gamma size it lists for each output.
struct HeldScreen {
  std::unique_ptr<ScreenGamma> screen;
  HolderService::GammaSizeOf gammaSize;
};
/// Takes the screen's controls; what failed when it cannot.
using ScreenOpener = std::function<std::expected<HeldScreen, std::string>(systemd::LogSink&)>;

/// The compositor of WAYLAND_DISPLAY, each output's gamma control taken.
[[nodiscard]] std::expected<HeldScreen, std::string> OpenWaylandScreen(systemd::LogSink& log);

/// The hidden mode of the program, in the session of WAYLAND_DISPLAY and the session bus: takes
/// the display's holder name (ending at once when another holder has it), then the screen from
/// `open`, then serves it until the compositor or the bus goes away. What fails goes to `log`.
/// Returns the process's exit status.
[[nodiscard]] int RunHolderProcess(systemd::LogSink& log,
                                   const ScreenOpener& open = &OpenWaylandScreen);

/// When the program's arguments ask for the hidden mode (kHolderArgument alone), runs it with the
/// system log under the program's name and returns its exit status; nullopt for any other
/// arguments.
[[nodiscard]] std::optional<int> RunHolderMode(int argc, const char* const* argv);

}  // namespace dca::holder
