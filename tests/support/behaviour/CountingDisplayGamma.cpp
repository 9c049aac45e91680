/*
 * Wraps a real display service so that tests can read how often screens are opened and ramps
 * captured, applied or refused. OpenScreen returns a wrapper that forwards its calls to the real
 * screen and adds to the public counters of the service that made it.
 */
#include "tests/support/behaviour/CountingDisplayGamma.hpp"

#include <expected>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace dca::behaviour {
namespace {

class CountingScreenGamma final : public ScreenGamma {
 public:
  CountingScreenGamma(std::unique_ptr<ScreenGamma> real, CountingDisplayGamma& counts)
      : real_(std::move(real)), counts_(counts) {}

  [[nodiscard]] std::expected<GammaRamp, Error> Capture(std::string_view name) override {
    // Counted before the call, so a failed capture counts too.
    ++counts_.captures;
    return real_->Capture(name);
  }
  [[nodiscard]] std::vector<Applied> ApplyEach(std::span<const OutputRamp> ramps) override {
    std::vector<Applied> answers = real_->ApplyEach(ramps);
    // Counts answers, not ramps passed in: three answers with one refusal add 3 to `applies` and 1
    // to `refused`.
    for (const Applied& one : answers) {
      ++counts_.applies;
      if (!one) {
        ++counts_.refused;
      }
    }
    return answers;
  }
  [[nodiscard]] std::vector<OutputInfo> Listing() override { return real_->Listing(); }
  [[nodiscard]] ChangeSource Changes() const override { return real_->Changes(); }
  [[nodiscard]] bool TakeChanges() override { return real_->TakeChanges(); }
  [[nodiscard]] bool KeepsRampsAtLogin() const override { return real_->KeepsRampsAtLogin(); }
  [[nodiscard]] std::expected<void, Error> Forget() override { return real_->Forget(); }

 private:
  std::unique_ptr<ScreenGamma> real_;
  // Shared by the screens of one service, which must outlive them.
  CountingDisplayGamma& counts_;
};

}  // namespace

OpenedScreen CountingDisplayGamma::OpenScreen() {
  ++opens;
  OpenedScreen screen = real_.OpenScreen();
  // A failed open keeps its error and has no screen to wrap.
  if (!screen) {
    return screen;
  }
  return std::make_unique<CountingScreenGamma>(std::move(*screen), *this);
}

}  // namespace dca::behaviour
