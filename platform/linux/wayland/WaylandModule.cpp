/*
 * Exports two C entry points that hand over to the C++ code and pass its result back as an int.
 */
#include "platform/linux/wayland/WaylandModule.hpp"

#include <optional>
#include <type_traits>

#include "platform/linux/wayland/GammaHolderProcess.hpp"
#include "platform/linux/wayland/WaylandGamma.hpp"

extern "C" __attribute__((visibility("default"))) int dca_probe_wayland_gamma() {
  // NoConnection arrives as 0, NoProtocol as 1 and Offered as 2, so the enumerators' order is part
  // of the module's interface.
  return static_cast<int>(dca::wayland::ProbeWaylandGamma());
}

extern "C" __attribute__((visibility("default"))) int dca_run_gamma_holder(
    int argc, const char* const* argv) {
  return dca::holder::RunHolderMode(argc, argv).value_or(-1);
}

// The program calls the entries through these types.
static_assert(std::is_same_v<decltype(&dca_probe_wayland_gamma), dca::wayland::ProbeEntry>);
static_assert(std::is_same_v<decltype(&dca_run_gamma_holder), dca::wayland::HolderEntry>);
