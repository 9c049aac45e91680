/*
 * Picks, each time a screen is opened, the one route by which the session lets gamma ramps be set,
 * and returns that screen or the reason there is none. The order is fixed: a desktop that works
 * from colour profiles, then RandR when there is no Wayland session, then a gamma holder on the
 * session bus. The compositor is probed only when no holder was found running, and a holder is
 * started only when the probe reports gamma control. One bus connection serves the whole search
 * and ends up owned by the holder's screen.
 */
#include "platform/linux/LinuxDisplayGamma.hpp"

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/LinuxDisplayGammaTesting.hpp"
#include "platform/linux/colour/ColourDesktop.hpp"
#include "platform/linux/systemd/SdBus.hpp"
#include "platform/linux/wayland/holder/HolderBus.hpp"
#include "platform/linux/wayland/holder/HolderClient.hpp"
#include "platform/linux/x11/XRandRGamma.hpp"

namespace dca::linux_gamma {
namespace {

class SessionDisplayGamma final : public DisplayGammaService {
 public:
  SessionDisplayGamma(Log& log, ChangeWatch watch, WaylandProbe probe, holder::HolderLaunch launch)
      : log_(log), watch_(watch), probe_(std::move(probe)), launch_(std::move(launch)) {}

  [[nodiscard]] OpenedScreen OpenScreen() override {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool waylandSession = wayland != nullptr && *wayland != '\0';
    // A failure is kept, not returned: RandR needs no bus, so the error matters only once a holder
    // has to be started.
    std::expected<systemd::BusPtr, Error> bus = systemd::OpenSessionBus();
    // These desktops make every output's ramp themselves from its colour profile, over X11 too.
    if (bus) {
      const colour::ColourDesktop desktop = colour::ProbeColourDesktop(bus->get(), waylandSession);
      if (desktop != colour::ColourDesktop::None) {
        return colour::OpenColourDesktopScreen(log_, desktop, watch_);
      }
    }
    if (!waylandSession) {
      return OpenXScreen();
    }
    return OpenWaylandScreen(wayland, std::move(bus));
  }

 private:
  OpenedScreen OpenXScreen() { return x11::XRandRDisplayGamma(log_, {}, watch_).OpenScreen(); }

  // The holder of `wayland` on the session bus: the one that runs, else one started when the
  // compositor offers gamma control.
  OpenedScreen OpenWaylandScreen(std::string_view wayland,
                                 std::expected<systemd::BusPtr, Error> bus) {
    const std::string name = holder::HolderBusName(wayland);
    if (bus) {
      // A running holder answers at once, without a word to the compositor.
      const std::expected<std::string, Error> owner = systemd::NameOwner(bus->get(), name.c_str());
      // A failed query is not the same as an empty owner, which means that nobody holds the name;
      // only the latter may go on to start a holder.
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
        // WAYLAND_DISPLAY may be set while no compositor answers, so an X server still gets its
        // chance.
        return OpenXScreen();
      case wayland::WaylandGammaSupport::NoProtocol:
        return std::unexpected(
            NoScreen{NoScreenReason::DesktopGivesNoGamma,
                     {"find zwlr_gamma_control_manager_v1 on " + std::string(wayland),
                      "the compositor offers none"}});
      case wayland::WaylandGammaSupport::Offered:
        break;
    }
    // Checked after the probe, so that a compositor without gamma control is reported as that even
    // when the bus is missing too.
    if (!bus) {
      return std::unexpected(NoScreen{NoScreenReason::NoSessionBus, bus.error()});
    }
    const std::expected<std::string, Error> started =
        holder::StartHolder(bus->get(), name, launch_);
    if (!started) {
      return std::unexpected(NoScreen{NoScreenReason::NoDisplay, started.error()});
    }
    return Connect(std::move(*bus), name, *started);
  }

  OpenedScreen Connect(systemd::BusPtr bus, const std::string& name, const std::string& owner) {
    auto screen = holder::HolderScreenGamma::Connect(log_, std::move(bus), name, owner, watch_);
    if (!screen) {
      return std::unexpected(NoScreen{NoScreenReason::NoDisplay, screen.error()});
    }
    return std::unique_ptr<ScreenGamma>(std::move(*screen));
  }

  // Held by reference, so the log must outlive this service.
  Log& log_;
  ChangeWatch watch_;
  WaylandProbe probe_;
  holder::HolderLaunch launch_;
};

}  // namespace

std::unique_ptr<DisplayGammaService> MakeDisplayGamma(Log& log, ChangeWatch watch) {
  // The probe is wrapped in a lambda so that the compositor is contacted only if OpenScreen gets
  // that far, not when the service is made.
  return MakeDisplayGamma(
      log, watch, [&log] { return wayland::ProbeWaylandGamma(log); },
      holder::ThisProgramAsHolder());
}

std::unique_ptr<DisplayGammaService> MakeDisplayGamma(Log& log, ChangeWatch watch,
                                                      WaylandProbe probe,
                                                      holder::HolderLaunch launch) {
  return std::make_unique<SessionDisplayGamma>(log, watch, std::move(probe), std::move(launch));
}

}  // namespace dca::linux_gamma
