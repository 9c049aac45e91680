#pragma once

#include <memory>

#include "platform/DisplayGamma.hpp"

namespace dca::behaviour {

/// A real display service, counting what goes through it: each ramp applied to one output is
/// one write.
class CountingDisplayGamma final : public DisplayGammaService {
 public:
  explicit CountingDisplayGamma(DisplayGammaService& real) : real_(real) {}

  [[nodiscard]] OpenedScreen OpenScreen() override;

  int opens = 0;
  int captures = 0;
  int applies = 0;
  int refused = 0;

 private:
  DisplayGammaService& real_;
};

}  // namespace dca::behaviour
