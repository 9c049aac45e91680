#include "platform/linux/LinuxDisplayGamma.hpp"

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/linux/colour/ColourDesktop.hpp"
#include "platform/linux/systemd/SdBus.hpp"
#include "platform/linux/wayland/holder/HolderBus.hpp"
#include "platform/linux/wayland/holder/HolderClient.hpp"

namespace dca::linux_gamma {
namespace {

class SessionDisplayGamma final : public DisplayGammaService {
 public:
  SessionDisplayGamma(ChangeWatch watch, WaylandProbe probe, holder::HolderLaunch launch)
      : watch_(watch), probe_(probe), launch_(std::move(launch)) {}

  [[nodiscard]] OpenedScreen OpenScreen() override {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool waylandSession = wayland != nullptr && *wayland != '\0';
    std::expected<systemd::BusPtr, std::string> bus = systemd::OpenSessionBus();
    // These desktops make every output's ramp themselves from its colour profile, over X11 too.
    if (bus) {
      const colour::ColourDesktop desktop = colour::ProbeColourDesktop(bus->get(), waylandSession);
      if (desktop != colour::ColourDesktop::None) {
        return colour::OpenColourDesktopScreen(desktop, watch_ == ChangeWatch::Watched);
      }
    }
    if (!waylandSession) {
      return OpenXScreen();
    }
    const std::string name = holder::HolderBusName(wayland);
    if (bus) {
      // A running holder answers at once, without a word to the compositor.
      const std::expected<std::string, std::string> owner =
          systemd::NameOwner(bus->get(), name.c_str());
      if (!owner) {
        return std::unexpected(NoScreen{NoScreenReason::NoDisplay, owner.error()});
      }
      if (!owner->empty()) {
        return Connect(std::move(*bus), name, *owner);
      }
    }
    // The compositor decides, not the X server (Xwayland's gamma changes nothing) nor the
    // toolkit's platform.
    switch (probe_()) {
      case wayland::WaylandGammaSupport::NoConnection:
        return OpenXScreen();
      case wayland::WaylandGammaSupport::NoProtocol:
        return std::unexpected(
            NoScreen{NoScreenReason::DesktopGivesNoGamma,
                     std::string(wayland) + " offers no zwlr_gamma_control_manager_v1"});
      case wayland::WaylandGammaSupport::Offered:
        break;
    }
    if (!bus) {
      return std::unexpected(NoScreen{NoScreenReason::NoSessionBus, bus.error()});
    }
    const std::expected<std::string, std::string> started =
        holder::StartHolder(bus->get(), name, launch_);
    if (!started) {
      return std::unexpected(NoScreen{NoScreenReason::NoDisplay, started.error()});
    }
    return Connect(std::move(*bus), name, *started);
  }

 private:
  OpenedScreen OpenXScreen() { return x11::XRandRDisplayGamma(std::string(), watch_).OpenScreen(); }

  OpenedScreen Connect(systemd::BusPtr bus, const std::string& name, const std::string& owner) {
    auto screen = holder::HolderScreenGamma::Connect(std::move(bus), name, owner,
                                                     watch_ == ChangeWatch::Watched);
    if (!screen) {
      return std::unexpected(NoScreen{NoScreenReason::NoDisplay, screen.error()});
    }
    return std::unique_ptr<ScreenGamma>(std::move(*screen));
  }

  ChangeWatch watch_;
  WaylandProbe probe_;
  holder::HolderLaunch launch_;
};

}  // namespace

std::unique_ptr<DisplayGammaService> MakeDisplayGamma(ChangeWatch watch, WaylandProbe probe,
                                                      holder::HolderLaunch launch) {
  return std::make_unique<SessionDisplayGamma>(watch, probe, std::move(launch));
}

}  // namespace dca::linux_gamma
