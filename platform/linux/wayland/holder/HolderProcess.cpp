#include "platform/linux/wayland/holder/HolderProcess.hpp"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/linux/systemd/SdBus.hpp"
#include "platform/linux/wayland/WaylandGamma.hpp"
#include "platform/linux/wayland/holder/HolderBus.hpp"
#include "platform/linux/wayland/holder/HolderService.hpp"
#include "platform/linux/wayland/holder/HolderStart.hpp"

namespace dca::holder {

std::expected<HeldScreen, std::string> OpenWaylandScreen(systemd::LogSink& log) {
  auto opened = wayland::WaylandScreenGamma::Open(log);
  if (!opened) {
    return std::unexpected(opened.error().detail);
  }
  wayland::WaylandScreenGamma* screen = opened->get();
  return HeldScreen{std::move(*opened), [screen](OutputId id) { return screen->GammaSize(id); }};
}

int RunHolderProcess(systemd::LogSink& log, const ScreenOpener& open) {
  // The starter may have closed its end of standard output, which the holder never writes.
  signal(SIGPIPE, SIG_IGN);
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (display == nullptr || *display == '\0') {
    log.Write(systemd::Priority::Error, "gamma holder: WAYLAND_DISPLAY is not set");
    return 1;
  }
  std::expected<systemd::BusPtr, std::string> bus = systemd::OpenSessionBus();
  if (!bus) {
    log.Write(systemd::Priority::Error, "gamma holder: " + bus.error());
    return 1;
  }
  // The name first: it is what makes this the display's one holder, and only that one may ask
  // for the controls. Calls that come before the controls are taken wait in the queue.
  const std::string name = HolderBusName(display);
  const int requested = sd_bus_request_name(bus->get(), name.c_str(), 0);
  if (requested == -EEXIST) {
    log.Write(systemd::Priority::Info, "gamma holder: " + name + " already runs");
    return 0;
  }
  if (requested < 0) {
    log.Write(systemd::Priority::Error,
              "gamma holder: cannot take " + name + ": " + systemd::ErrnoText(requested));
    return 1;
  }
  std::expected<HeldScreen, std::string> held = open(log);
  if (!held) {
    log.Write(systemd::Priority::Error,
              "gamma holder for " + std::string(display) + ": " + held.error());
    return 1;
  }
  HolderService service(bus->get(), *held->screen, held->gammaSize, log);
  if (!service.Registered()) {
    log.Write(systemd::Priority::Error, "gamma holder: " + service.Problem());
    return 1;
  }
  log.Write(systemd::Priority::Info, "gamma holder: holding " +
                                         std::to_string(held->screen->Outputs().size()) +
                                         " outputs of " + display + " as " + name);
  const std::string why = service.Run();
  log.Write(systemd::Priority::Info, "gamma holder: stopped: " + why);
  return 0;
}

std::optional<int> RunHolderMode(int argc, const char* const* argv) {
  if (argc != 2 || argv[1] != kHolderArgument) {
    return std::nullopt;
  }
  const std::string program = std::filesystem::path(argv[0]).filename().string();
  systemd::SystemLog log(program);
  return RunHolderProcess(log);
}

}  // namespace dca::holder
