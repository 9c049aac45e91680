#pragma once

namespace dca::wayland {

/// What a Wayland display offers for gamma.
enum class WaylandGammaSupport {
  NoConnection,  ///< no Wayland display to connect to
  NoProtocol,    ///< a Wayland desktop that gives programs no gamma control
  Offered,       ///< zwlr_gamma_control_manager_v1 is there
};

}  // namespace dca::wayland
