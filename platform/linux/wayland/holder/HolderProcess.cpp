#include "platform/linux/wayland/holder/HolderProcess.hpp"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/linux/systemd/SdBus.hpp"
#include "platform/linux/systemd/SystemLog.hpp"
#include "platform/linux/wayland/WaylandGamma.hpp"
#include "platform/linux/wayland/holder/HolderBus.hpp"
#include "platform/linux/wayland/holder/HolderService.hpp"
#include "platform/linux/wayland/holder/HolderStart.hpp"

namespace dca::holder {
namespace {

// Takes the display's holder name on `bus`; true when this process is the holder now, false
// when another one has it.
std::expected<bool, Error> TakeName(sd_bus* bus, const std::string& name) {
  const int requested = sd_bus_request_name(bus, name.c_str(), 0);
  if (requested == -EEXIST) {
    return false;
  }
  if (requested < 0) {
    return std::unexpected(Error{"taking " + name, systemd::ErrnoText(requested)});
  }
  return true;
}

// Serves the compositor's controls under `name` until the compositor or the bus goes.
int Serve(sd_bus* bus, const std::string& display, const std::string& name, Log& log) {
  auto screen = wayland::WaylandScreenGamma::Open(log);
  if (!screen) {
    log.Write("gamma holder for " + display + ": " + screen.error().error.Text());
    return 1;
  }
  auto service = HolderService::Register(log, bus, **screen);
  if (!service) {
    log.Write("gamma holder: " + service.error().Text());
    return 1;
  }
  log.Write("gamma holder: holding " + std::to_string((*screen)->Listing().size()) +
            " outputs of " + display + " as " + name);
  log.Write("gamma holder: stopped: " + (*service)->Run().Text());
  return 0;
}

}  // namespace

int RunHolderProcess(Log& log) {
  // The starter may have closed its end of standard output, which the holder never writes.
  signal(SIGPIPE, SIG_IGN);
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (display == nullptr || *display == '\0') {
    log.Write("gamma holder: WAYLAND_DISPLAY is not set");
    return 1;
  }
  std::expected<systemd::BusPtr, Error> bus = systemd::OpenSessionBus();
  if (!bus) {
    log.Write("gamma holder: " + bus.error().Text());
    return 1;
  }
  // The name first: it is what makes this the display's one holder, and only that one may ask
  // for the controls. Calls that come before the controls are taken wait in the queue.
  const std::string name = HolderBusName(display);
  const std::expected<bool, Error> taken = TakeName(bus->get(), name);
  if (!taken) {
    log.Write("gamma holder: " + taken.error().Text());
    return 1;
  }
  if (!*taken) {
    log.Write("gamma holder: " + name + " already runs");
    return 0;
  }
  return Serve(bus->get(), display, name, log);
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
