/*
 * Wraps each screen the real service opens, so that captures and ramp writes add to counters in
 * the service object while the results pass through unchanged. Screens opened from one service
 * share its totals and refer back to it, so it must outlive them. An attempt to open counts even
 * when it fails, and the failure is handed on unwrapped.
 */
#include "tests/support/behaviour/CountingDisplayGamma.hpp"

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace dca::behaviour {
namespace {

class CountingScreenGamma final : public ScreenGamma {
 public:
  CountingScreenGamma(std::unique_ptr<ScreenGamma> real, CountingDisplayGamma& counts)
      : real_(std::move(real)), counts_(counts) {}

  [[nodiscard]] std::vector<OutputId> Outputs() override { return real_->Outputs(); }
  [[nodiscard]] std::optional<GammaRamp> Capture(OutputId output) override {
    ++counts_.captures;
    return real_->Capture(output);
  }
  [[nodiscard]] std::vector<bool> ApplyEach(std::span<const OutputRamp> ramps) override {
    // Counting follows the answers: for accepted and refused, applies grows by 2 and refused by 1.
    std::vector<bool> accepted = real_->ApplyEach(ramps);
    for (const bool one : accepted) {
      ++counts_.applies;
      if (!one) {
        ++counts_.refused;
      }
    }
    return accepted;
  }
  [[nodiscard]] std::vector<OutputInfo> Listing() override { return real_->Listing(); }
  [[nodiscard]] ChangeSource Changes() const override { return real_->Changes(); }
  [[nodiscard]] bool TakeChanges() override { return real_->TakeChanges(); }

 private:
  std::unique_ptr<ScreenGamma> real_;
  CountingDisplayGamma& counts_;
};

}  // namespace

OpenedScreen CountingDisplayGamma::OpenScreen() {
  ++opens;
  OpenedScreen screen = real_.OpenScreen();
  if (!screen) {
    return screen;
  }
  return std::make_unique<CountingScreenGamma>(std::move(*screen), *this);
}

}  // namespace dca::behaviour
