#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GammaRamp.hpp"

namespace dca {
class ScreenGamma;
}  // namespace dca

namespace dca::xtest {

/// Red, green and blue tables of a 256-entry CRTC gamma, one after the other.
using ServerWords = std::array<std::uint16_t, 768>;

/// The X server's CRTC gamma as the tests see it, through a connection and code of their own
/// (independent of the backend under test). Throws std::runtime_error when the server does not
/// answer as expected.
class ServerGamma {
 public:
  ServerGamma();
  ServerGamma(const ServerGamma&) = delete;
  ServerGamma& operator=(const ServerGamma&) = delete;
  ~ServerGamma();

  /// CRTCs that drive at least one output, in the server's order.
  [[nodiscard]] std::vector<unsigned long> DrivingCrtcs() const;
  /// Every CRTC of the screen.
  [[nodiscard]] std::vector<unsigned long> AllCrtcs() const;
  /// The CRTC of the primary output; 0 when there is no primary output.
  [[nodiscard]] unsigned long PrimaryCrtc() const;
  /// The name of the (first) output that `crtc` drives, its connector ("DUMMY0").
  [[nodiscard]] std::string OutputName(unsigned long crtc) const;
  /// The names of every output of the screen, in the server's order.
  [[nodiscard]] std::vector<std::string> OutputNames() const;
  /// The CRTC that drives the output named `output` ("DUMMY1"); 0 when it is off.
  [[nodiscard]] unsigned long CrtcOf(const std::string& output) const;
  /// Makes the output that `crtc` drives the primary one.
  void SetPrimary(unsigned long crtc) const;

  [[nodiscard]] int GammaSize(unsigned long crtc) const;
  [[nodiscard]] ServerWords Read(unsigned long crtc) const;
  void Write(unsigned long crtc, const ServerWords& words) const;
  /// Every CRTC back to the identity ramp, so tests do not depend on each other.
  void ResetToIdentity() const;

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

/// The CRTC of each of `screen`'s outputs, in the order it lists them, found through the outputs'
/// names.
[[nodiscard]] std::vector<unsigned long> CrtcsOf(ScreenGamma& screen, const ServerGamma& server);

/// level * 257 in every channel.
[[nodiscard]] ServerWords IdentityWords();
/// The ramp's words in their unsigned reading, channel after channel.
[[nodiscard]] ServerWords ToServerWords(const GammaRamp& ramp);
/// Runs a command line without a shell (argv[0] is looked up in PATH); returns its exit status.
int RunProgram(const std::vector<std::string>& argv);

/// Before a QApplication is made: Qt on the X server (xcb) and a private runtime directory.
[[nodiscard]] bool PrepareQtEnvironment();

}  // namespace dca::xtest
