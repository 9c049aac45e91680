#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/GammaRamp.hpp"
#include "platform/DisplayGamma.hpp"
#include "tests/support/fakes/EventLog.hpp"

namespace dca::fake {

/// How a test names one of the fake's outputs; the screen knows the output by its name only.
using OutputHandle = std::uint64_t;

/// One entry of ScreenGamma::ApplyEach: the output, the ramp as passed
/// and whether the display took it.
struct ApplyRecord {
  GammaRamp ramp;
  bool accepted = false;
  OutputHandle output = 0;
};

/// A display held in memory with any number of outputs, each with a ramp of its own. It starts
/// with one output, kFirstOutput, with the identity ramp in force; Capture reports an output's
/// ramp in force and an accepted Apply replaces it, like a real display. Each output is named
/// "FAKE-" and its id unless a test names it; the first connected one is the primary. The service
/// and the log must outlive every screen it hands out.
///
/// Log entries: "DisplayGamma.OpenScreen" (+ " failed"), "ScreenGamma.Capture" (+ " failed"),
/// "ScreenGamma.Apply accepted" / "ScreenGamma.Apply refused" (one per output written),
/// "ScreenGamma.TakeChanges" (+ " changed" when it reports a change), "ScreenGamma.Forget",
/// "ScreenGamma.Close".
class FakeDisplayGamma final : public DisplayGammaService {
 public:
  static constexpr OutputHandle kFirstOutput = 1;

  explicit FakeDisplayGamma(EventLog& log);

  /// Puts `ramp` in force on the primary output, as if another program had set it.
  void SetDisplayRamp(const GammaRamp& ramp);
  /// Puts `ramp` in force on `output`, as if another program or a mode change had set it.
  void SetOutputRamp(OutputHandle output, const GammaRamp& ramp);
  /// Connects a new output with `ramp` in force, last in the list or (with `primary`) first, and
  /// signals a change; returns its id, never one used before.
  OutputHandle AddOutput(const GammaRamp& ramp, bool primary = false);
  /// Disconnects `output` and signals a change: it leaves the list, Capture gives nothing and
  /// Apply is refused.
  void RemoveOutput(OutputHandle output);
  /// Connects a disconnected `output` again, in its old place in the list, with the ramp it held
  /// (or was given by SetOutputRamp meanwhile), and signals a change.
  void ReconnectOutput(OutputHandle output);
  /// The name and the gamma table size that Listing gives for `output`.
  void SetOutputName(OutputHandle output, std::string name);
  void SetOutputGammaSize(OutputHandle output, std::size_t entries);
  /// Whether Listing says that `output` shows advanced colour (HDR).
  void SetOutputAdvancedColour(OutputHandle output, bool on);
  /// The name Listing gives `output`, by which the screen knows it.
  [[nodiscard]] const std::string& NameOf(OutputHandle output) const;
  /// The output that the screen calls `name`.
  [[nodiscard]] OutputHandle HandleNamed(std::string_view name) const;
  /// The reason a refused write gives.
  static constexpr const char* kRefusal = "fake display refused the ramp";
  /// What Forget did so far.
  [[nodiscard]] int ForgetCalls() const { return forgetCalls_; }
  /// Whether the screen says the desktop keeps its ramps at log-in.
  void SetKeepsRampsAtLogin(bool keeps) { keepsRampsAtLogin_ = keeps; }
  /// The descriptor the screen's Changes() gives; by default none, as on Windows, where the
  /// window hears of changes. The controller only asks whether there is one.
  void SetChangeDescriptor(int descriptor) { changeDescriptor_ = descriptor; }
  /// The next TakeChanges reports a change (outputs may have lost their ramp).
  void SignalChange() { changePending_ = true; }

  /// OpenScreen hands out no screen while set, for want of a display.
  void FailOpenScreen(bool fail) {
    failOpenScreen_ = fail ? std::optional(NoScreenReason::NoDisplay) : std::nullopt;
  }
  /// OpenScreen hands out no screen for `reason`.
  void FailOpenScreenWith(NoScreenReason reason) { failOpenScreen_ = reason; }
  /// The detail OpenScreen gives with its reason.
  static constexpr const char* kNoScreenDetail = "fake display closed";
  /// Capture of any output reports failure while set.
  void FailCapture(bool fail) { failCapture_ = fail; }
  /// Capture of `output` reports failure while set.
  void FailCaptureOf(OutputHandle output, bool fail);
  /// The next `count` writes are refused, whatever the output and the ramp.
  void RefuseNextApplies(int count) { refusalsLeft_ = count; }
  /// Every write to `output` is refused while set.
  void RefuseAppliesTo(OutputHandle output, bool refuse);
  /// Writes are accepted only when `accepts` says so (after any refusals set above); an empty
  /// function accepts every ramp.
  void SetApplyAccepts(std::function<bool(const GammaRamp&)> accepts) {
    accepts_ = std::move(accepts);
  }

  [[nodiscard]] int OpenScreenCalls() const { return openScreenCalls_; }
  [[nodiscard]] int CaptureCalls() const { return captureCalls_; }
  /// Every write in order, refused ones included.
  [[nodiscard]] const std::vector<ApplyRecord>& Applies() const { return applies_; }
  /// The ramps of every write in order, refused ones included.
  [[nodiscard]] std::vector<GammaRamp> AppliedRamps() const;
  /// The ramps of every write to `output` in order, refused ones included.
  [[nodiscard]] std::vector<GammaRamp> AppliedRamps(OutputHandle output) const;
  /// How many times the screen waited for the display: once per ApplyEach.
  [[nodiscard]] int WriteBatches() const { return writeBatches_; }
  /// The ramp in force on the primary output.
  [[nodiscard]] const GammaRamp& DisplayRamp() const;
  /// The ramp in force on `output` (also after it was disconnected).
  [[nodiscard]] const GammaRamp& OutputRampOf(OutputHandle output) const;
  /// The connected outputs, primary first.
  [[nodiscard]] std::vector<OutputHandle> ConnectedOutputs() const;
  /// Screens handed out and not yet destroyed.
  [[nodiscard]] int OpenScreens() const { return openScreens_; }

  /// Forgets the recorded calls; the set-up and the ramps in force stay.
  void ClearRecords();

  [[nodiscard]] OpenedScreen OpenScreen() override;

 private:
  class Screen;
  struct Output {
    OutputHandle id = 0;
    GammaRamp ramp;
    std::string name;
    std::size_t gammaSize = kInputLevels;
    bool connected = true;
    bool failCapture = false;
    bool refuse = false;
    bool advancedColour = false;
  };

  [[nodiscard]] Output* Find(OutputHandle output);
  [[nodiscard]] const Output* Find(OutputHandle output) const;
  [[nodiscard]] Output& Known(OutputHandle output);
  [[nodiscard]] Output* Named(std::string_view name);
  [[nodiscard]] std::vector<OutputInfo> Listing() const;
  std::expected<GammaRamp, Error> Capture(std::string_view name);
  Applied Apply(std::string_view name, const GammaRamp& ramp);
  bool TakeChanges();
  void Close();

  EventLog& log_;
  std::vector<Output> outputs_;  // primary first; disconnected ones stay for their last ramp
  OutputHandle nextId_ = kFirstOutput;
  bool changePending_ = false;
  std::optional<NoScreenReason> failOpenScreen_;
  bool failCapture_ = false;
  int refusalsLeft_ = 0;
  std::function<bool(const GammaRamp&)> accepts_;
  int openScreenCalls_ = 0;
  int captureCalls_ = 0;
  int writeBatches_ = 0;
  int openScreens_ = 0;
  int forgetCalls_ = 0;
  int changeDescriptor_ = -1;
  bool keepsRampsAtLogin_ = false;
  std::vector<ApplyRecord> applies_;
};

}  // namespace dca::fake
