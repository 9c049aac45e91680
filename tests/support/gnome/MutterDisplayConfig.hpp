#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/x11/ServerGamma.hpp"

namespace dca::gnome {

/// A CRTC that shows a mode, and the connector of the output it drives ("DP-1").
struct MutterCrtc {
  std::uint32_t id = 0;
  std::string connector;
};

/// Mutter's CRTCs as its own org.gnome.Mutter.DisplayConfig on the session bus tells them: on
/// Wayland the only place their gamma tables can be read, on X11 Mutter's view of the X server.
/// Throws std::runtime_error when Mutter does not answer as expected.
class MutterDisplayConfig {
 public:
  MutterDisplayConfig();
  MutterDisplayConfig(const MutterDisplayConfig&) = delete;
  MutterDisplayConfig& operator=(const MutterDisplayConfig&) = delete;
  ~MutterDisplayConfig();

  /// The CRTCs that show a mode and drive an output, in Mutter's order.
  [[nodiscard]] std::vector<MutterCrtc> ActiveCrtcs();
  /// The CRTC's gamma table, which must have 256 entries per channel.
  [[nodiscard]] xtest::ServerWords Gamma(std::uint32_t crtc);
  /// Sets the CRTC's gamma table as a client of DisplayConfig may.
  void SetGamma(std::uint32_t crtc, const xtest::ServerWords& words);
  /// Waits up to `limit` for the CRTC to hold `words`; what it held last.
  xtest::ServerWords WaitForGamma(std::uint32_t crtc, const xtest::ServerWords& words,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  [[nodiscard]] std::uint32_t Serial();

  sd_bus* bus_ = nullptr;
};

}  // namespace dca::gnome
