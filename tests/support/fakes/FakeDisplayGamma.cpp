#include "tests/support/fakes/FakeDisplayGamma.hpp"

#include <algorithm>

namespace dca::fake {

class FakeDisplayGamma::Screen final : public ScreenGamma {
 public:
  explicit Screen(FakeDisplayGamma& display) : display_(display) {}
  ~Screen() override { display_.Close(); }

  bool Capture(GammaRamp& ramp) override { return display_.Capture(ramp); }
  bool Apply(const GammaRamp& ramp) override { return display_.Apply(ramp); }

 private:
  FakeDisplayGamma& display_;
};

FakeDisplayGamma::FakeDisplayGamma(EventLog& log) : log_(log) {}

std::vector<GammaRamp> FakeDisplayGamma::AppliedRamps() const {
  std::vector<GammaRamp> ramps;
  ramps.reserve(applies_.size());
  for (const ApplyRecord& apply : applies_) {
    ramps.push_back(apply.ramp);
  }
  return ramps;
}

void FakeDisplayGamma::ClearRecords() {
  openScreenCalls_ = 0;
  captureCalls_ = 0;
  applies_.clear();
}

std::unique_ptr<ScreenGamma> FakeDisplayGamma::OpenScreen() {
  ++openScreenCalls_;
  if (failOpenScreen_) {
    log_.Record("DisplayGamma.OpenScreen failed");
    return nullptr;
  }
  log_.Record("DisplayGamma.OpenScreen");
  ++openScreens_;
  return std::make_unique<Screen>(*this);
}

bool FakeDisplayGamma::Capture(GammaRamp& ramp) {
  ++captureCalls_;
  if (failCapture_) {
    log_.Record("ScreenGamma.Capture failed");
    std::copy_n(displayRamp_.words.begin(), kRampWords / 2, ramp.words.begin());
    return false;
  }
  log_.Record("ScreenGamma.Capture");
  ramp = displayRamp_;
  return true;
}

bool FakeDisplayGamma::Apply(const GammaRamp& ramp) {
  bool accepted = true;
  if (refusalsLeft_ > 0) {
    --refusalsLeft_;
    accepted = false;
  } else if (accepts_) {
    accepted = accepts_(ramp);
  }
  applies_.push_back(ApplyRecord{ramp, accepted});
  log_.Record(accepted ? "ScreenGamma.Apply accepted" : "ScreenGamma.Apply refused");
  if (accepted) {
    displayRamp_ = ramp;
  }
  return accepted;
}

void FakeDisplayGamma::Close() {
  --openScreens_;
  log_.Record("ScreenGamma.Close");
}

}  // namespace dca::fake
