#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/GammaRamp.hpp"
#include "platform/DisplayGamma.hpp"
#include "tests/support/fakes/EventLog.hpp"

namespace dca::fake {

/// One call of ScreenGamma::Apply: the ramp as passed and whether the display took it.
struct ApplyRecord {
  GammaRamp ramp;
  bool accepted = false;
};

/// A display held in memory. It starts with the identity ramp in force; Capture reports the ramp
/// in force and an accepted Apply replaces it, like a real display. The service and the log must
/// outlive every screen it hands out.
///
/// Log entries: "DisplayGamma.OpenScreen" (+ " failed"), "ScreenGamma.Capture" (+ " failed"),
/// "ScreenGamma.Apply accepted" / "ScreenGamma.Apply refused", "ScreenGamma.Close".
class FakeDisplayGamma final : public DisplayGammaService {
 public:
  explicit FakeDisplayGamma(EventLog& log);

  /// Puts `ramp` in force, as if another program had set it; Capture reports it from now on.
  void SetDisplayRamp(const GammaRamp& ramp) { displayRamp_ = ramp; }
  /// OpenScreen hands out no screen while set.
  void FailOpenScreen(bool fail) { failOpenScreen_ = fail; }
  /// Capture reports failure while set, after filling only the first half of its argument, as a
  /// device call that fails part way may.
  void FailCapture(bool fail) { failCapture_ = fail; }
  /// The next `count` applies are refused, whatever the ramp.
  void RefuseNextApplies(int count) { refusalsLeft_ = count; }
  /// Applies are accepted only when `accepts` says so (after any refusals counted above); an
  /// empty function accepts every ramp.
  void SetApplyAccepts(std::function<bool(const GammaRamp&)> accepts) {
    accepts_ = std::move(accepts);
  }

  [[nodiscard]] int OpenScreenCalls() const { return openScreenCalls_; }
  [[nodiscard]] int CaptureCalls() const { return captureCalls_; }
  /// Every Apply in order, refused ones included.
  [[nodiscard]] const std::vector<ApplyRecord>& Applies() const { return applies_; }
  /// The ramps of every Apply in order, refused ones included.
  [[nodiscard]] std::vector<GammaRamp> AppliedRamps() const;
  /// The ramp in force: the one set up, or the last one accepted.
  [[nodiscard]] const GammaRamp& DisplayRamp() const { return displayRamp_; }
  /// Screens handed out and not yet destroyed.
  [[nodiscard]] int OpenScreens() const { return openScreens_; }

  /// Forgets the recorded calls; the set-up and the ramp in force stay.
  void ClearRecords();

  [[nodiscard]] std::unique_ptr<ScreenGamma> OpenScreen() override;

 private:
  class Screen;

  bool Capture(GammaRamp& ramp);
  bool Apply(const GammaRamp& ramp);
  void Close();

  EventLog& log_;
  GammaRamp displayRamp_ = IdentityRamp();
  bool failOpenScreen_ = false;
  bool failCapture_ = false;
  int refusalsLeft_ = 0;
  std::function<bool(const GammaRamp&)> accepts_;
  int openScreenCalls_ = 0;
  int captureCalls_ = 0;
  int openScreens_ = 0;
  std::vector<ApplyRecord> applies_;
};

}  // namespace dca::fake
