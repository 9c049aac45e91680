#pragma once

#include <memory>

namespace dca::bench {

/// The least a gamma change costs: one XRRSetCrtcGamma of a 256-entry ramp on the first CRTC that
/// drives an output, then XSync. Kept apart from Qt because the X headers clash with it.
class BareGammaWriter {
 public:
  BareGammaWriter();
  BareGammaWriter(const BareGammaWriter&) = delete;
  BareGammaWriter& operator=(const BareGammaWriter&) = delete;
  ~BareGammaWriter();

  [[nodiscard]] bool Ready() const;
  /// Writes the identity ramp scaled to `percent` and waits for the server.
  void Write(unsigned percent);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dca::bench
