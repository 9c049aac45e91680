#pragma once

namespace dca::wayland {

// The Wayland client library and what it pulls in take longer to load than a whole command-line
// run on X11, so the Wayland code lives in a module of its own that only a Wayland session loads.
// Its entry points take and give C types only: the module keeps the shared C++ runtime, the
// program links its own.

/// The module, installed beside the window's module.
inline constexpr const char* kWaylandModuleFile = "display-colour-adjuster-wayland.so";

/// Probes WAYLAND_DISPLAY: a WaylandGammaSupport value.
inline constexpr const char* kProbeEntryName = "dca_probe_wayland_gamma";
using ProbeEntry = int (*)();

/// Runs the program's hidden holder mode: the exit status, or -1 for arguments that do not ask
/// for it.
inline constexpr const char* kHolderEntryName = "dca_run_gamma_holder";
using HolderEntry = int (*)(int argc, const char* const* argv);

}  // namespace dca::wayland
