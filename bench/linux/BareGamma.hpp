#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace dca::bench {

/// The least a gamma change costs: one RRSetCrtcGamma of a 256-entry ramp on each CRTC that
/// drives an output, then one round trip, over a bare XCB connection of its own.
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
  /// The first CRTC's gamma table as the server holds it now: red, green, blue; empty when the
  /// server does not answer.
  [[nodiscard]] std::vector<std::uint16_t> ReadFirst() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dca::bench
