#pragma once

#include <cstddef>
#include <memory>

namespace dca::bench {

/// The least a gamma change costs: one XRRSetCrtcGamma of a 256-entry ramp on each CRTC that
/// drives an output, then one XSync. Kept apart from Qt because the X headers clash with it.
class BareGammaWriter {
 public:
  BareGammaWriter();
  BareGammaWriter(const BareGammaWriter&) = delete;
  BareGammaWriter& operator=(const BareGammaWriter&) = delete;
  ~BareGammaWriter();

  [[nodiscard]] bool Ready() const;
  /// The CRTCs it writes to.
  [[nodiscard]] std::size_t Crtcs() const;
  /// Writes the identity ramp scaled to `percent` to every CRTC and waits for the server.
  void Write(unsigned percent);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dca::bench
