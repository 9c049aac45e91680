#include "platform/linux/LinuxDisplayGamma.hpp"

#include <cstdlib>
#include <string>

#include "platform/linux/colord/ColourProfileGamma.hpp"
#include "platform/linux/posix/PosixProgramFiles.hpp"
#include "platform/linux/posix/ProgramModule.hpp"
#include "platform/linux/wayland/GammaHolderClient.hpp"
#include "platform/linux/wayland/WaylandModule.hpp"

namespace dca::linux_gamma {

wayland::WaylandGammaSupport ProbeThroughWaylandModule() {
  posix::PosixProgramFiles files;
  std::string why;
  const std::optional<posix::ProgramModule> module =
      posix::ProgramModule::Load(files, wayland::kWaylandModuleFile, why);
  void* entry = module ? module->Symbol(wayland::kProbeEntryName) : nullptr;
  if (entry == nullptr) {
    return wayland::WaylandGammaSupport::NoConnection;
  }
  const int support = reinterpret_cast<wayland::ProbeEntry>(entry)();
  switch (static_cast<wayland::WaylandGammaSupport>(support)) {
    case wayland::WaylandGammaSupport::Offered:
      return wayland::WaylandGammaSupport::Offered;
    case wayland::WaylandGammaSupport::NoProtocol:
      return wayland::WaylandGammaSupport::NoProtocol;
    case wayland::WaylandGammaSupport::NoConnection:
      break;
  }
  return wayland::WaylandGammaSupport::NoConnection;
}

std::unique_ptr<DisplayGammaService> MakeDisplayGamma(xrandr::ChangeWatch watch,
                                                      WaylandProbe probe) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool waylandSession = wayland != nullptr && *wayland != '\0';
  // These desktops make every output's ramp themselves from its colour profile, over X11 too.
  if (colour::ProbeColourDesktop(waylandSession) != colour::ColourDesktop::None) {
    return std::make_unique<colour::ColourProfileDisplayGamma>(watch ==
                                                               xrandr::ChangeWatch::Watched);
  }
  if (waylandSession) {
    // The compositor decides, not the X server (Xwayland's gamma changes nothing) nor the
    // toolkit's platform.
    switch (probe()) {
      case wayland::WaylandGammaSupport::Offered:
        return std::make_unique<holder::HolderDisplayGamma>(holder::SessionHolderPaths(),
                                                            holder::ThisProgramAsHolder());
      case wayland::WaylandGammaSupport::NoProtocol:
        return std::make_unique<NoDesktopGamma>();
      case wayland::WaylandGammaSupport::NoConnection:
        break;
    }
  }
  return std::make_unique<xrandr::XRandRDisplayGamma>(std::string(), watch);
}

std::optional<int> RunHolderModeThroughModule(int argc, const char* const* argv) {
  if (argc < 2 || argv[1] != holder::kHolderArgument) {
    return std::nullopt;
  }
  posix::PosixProgramFiles files;
  std::string why;
  const std::optional<posix::ProgramModule> module =
      posix::ProgramModule::Load(files, wayland::kWaylandModuleFile, why);
  void* entry = module ? module->Symbol(wayland::kHolderEntryName) : nullptr;
  if (entry == nullptr) {
    return 1;  // the starter reads no ready byte and gives up on the holder
  }
  const int status = reinterpret_cast<wayland::HolderEntry>(entry)(argc, argv);
  return status >= 0 ? std::optional<int>(status) : std::nullopt;
}

}  // namespace dca::linux_gamma
