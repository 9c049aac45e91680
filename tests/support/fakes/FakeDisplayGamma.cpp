/*
 * Stands in for a display in memory, so that tests can change outputs, make calls fail and see
 * what was written. Tests address outputs by handle, while the Screen that OpenScreen hands out
 * forwards calls that address them by name; both work on the same list of outputs. The first
 * connected output in that list counts as the primary. Adding, removing or reconnecting an output
 * raises a pending change, which TakeChanges or a successful OpenScreen clears. Calls through the
 * screen are counted or logged in the shared EventLog, and a Screen must be gone before its
 * display.
 */
#include "tests/support/fakes/FakeDisplayGamma.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace dca::fake {

// Keeps nothing but a reference to the display, so several open screens see the same outputs. Its
// destructor calls Close on the display, balancing the count that OpenScreen raised.
class FakeDisplayGamma::Screen final : public ScreenGamma {
 public:
  explicit Screen(FakeDisplayGamma& display) : display_(display) {}
  ~Screen() override { display_.Close(); }

  std::expected<GammaRamp, Error> Capture(std::string_view name) override {
    return display_.Capture(name);
  }
  // Gives one answer per entry, in the same order, and goes on after a refusal. An entry without a
  // ramp gets an error without reaching Apply: of three entries with the second null, two are
  // recorded, in one batch.
  std::vector<Applied> ApplyEach(std::span<const OutputRamp> ramps) override {
    ++display_.writeBatches_;
    std::vector<Applied> answers;
    for (const OutputRamp& entry : ramps) {
      answers.push_back(entry.ramp != nullptr ? display_.Apply(entry.name, *entry.ramp)
                                              : std::unexpected(Error{"apply", "no ramp given"}));
    }
    return answers;
  }
  std::vector<OutputInfo> Listing() override { return display_.Listing(); }
  bool TakeChanges() override { return display_.TakeChanges(); }
  ChangeSource Changes() const override { return ChangeSource(display_.changeDescriptor_); }
  bool KeepsRampsAtLogin() const override { return display_.keepsRampsAtLogin_; }
  // Succeeds each time and leaves the outputs' ramps as they are.
  std::expected<void, Error> Forget() override {
    ++display_.forgetCalls_;
    display_.log_.Record("ScreenGamma.Forget");
    return {};
  }

 private:
  FakeDisplayGamma& display_;
};

namespace {

std::string DefaultName(OutputHandle id) {
  return "FAKE-" + std::to_string(id);
}

}  // namespace

FakeDisplayGamma::FakeDisplayGamma(EventLog& log) : log_(log) {
  // The handle and the default name come from the same number, so output 3 is called "FAKE-3";
  // nextId_ moves on only after both have used it.
  outputs_.push_back(Output{nextId_, IdentityRamp(), DefaultName(nextId_)});
  ++nextId_;
}

// Finds disconnected outputs too; callers that care must check `connected`.
FakeDisplayGamma::Output* FakeDisplayGamma::Find(OutputHandle output) {
  const auto found = std::find_if(outputs_.begin(), outputs_.end(),
                                  [output](const Output& o) { return o.id == output; });
  return found != outputs_.end() ? &*found : nullptr;
}

const FakeDisplayGamma::Output* FakeDisplayGamma::Find(OutputHandle output) const {
  return const_cast<FakeDisplayGamma&>(*this).Find(output);
}

// For calls where an unknown handle is a mistake in the test, which then throws instead of passing
// unnoticed.
FakeDisplayGamma::Output& FakeDisplayGamma::Known(OutputHandle output) {
  Output* found = Find(output);
  if (found == nullptr) {
    throw std::logic_error("FakeDisplayGamma: no such output");
  }
  return *found;
}

// Sets the primary's ramp directly, leaving no apply record and no log entry.
void FakeDisplayGamma::SetDisplayRamp(const GammaRamp& ramp) {
  const std::vector<OutputHandle> connected = ConnectedOutputs();
  if (connected.empty()) {
    throw std::logic_error("FakeDisplayGamma: no output connected");
  }
  SetOutputRamp(connected.front(), ramp);
}

void FakeDisplayGamma::SetOutputRamp(OutputHandle output, const GammaRamp& ramp) {
  Known(output).ramp = ramp;
}

OutputHandle FakeDisplayGamma::AddOutput(const GammaRamp& ramp, bool primary) {
  const Output output{nextId_, ramp, DefaultName(nextId_)};
  ++nextId_;
  if (primary) {
    // A new primary goes to the front because position decides who is primary; the former one
    // moves behind it.
    outputs_.insert(outputs_.begin(), output);
  } else {
    outputs_.push_back(output);
  }
  changePending_ = true;
  return output.id;
}

void FakeDisplayGamma::RemoveOutput(OutputHandle output) {
  // The output stays in the list with its ramp, name and place, so ReconnectOutput brings it back
  // just as it was.
  Known(output).connected = false;
  changePending_ = true;
}

void FakeDisplayGamma::ReconnectOutput(OutputHandle output) {
  Output& found = Known(output);
  if (found.connected) {
    throw std::logic_error("FakeDisplayGamma: the output is connected");
  }
  found.connected = true;
  changePending_ = true;
}

// Raises no pending change, and does not check for duplicates: of two outputs with one name, Named
// finds the first.
void FakeDisplayGamma::SetOutputName(OutputHandle output, std::string name) {
  Known(output).name = std::move(name);
}

void FakeDisplayGamma::SetOutputGammaSize(OutputHandle output, std::size_t entries) {
  Known(output).gammaSize = entries;
}

void FakeDisplayGamma::SetOutputAdvancedColour(OutputHandle output, bool on) {
  Known(output).advancedColour = on;
}

const std::string& FakeDisplayGamma::NameOf(OutputHandle output) const {
  return const_cast<FakeDisplayGamma&>(*this).Known(output).name;
}

OutputHandle FakeDisplayGamma::HandleNamed(std::string_view name) const {
  const Output* found = const_cast<FakeDisplayGamma&>(*this).Named(name);
  if (found == nullptr) {
    throw std::logic_error("FakeDisplayGamma: no output named " + std::string(name));
  }
  return found->id;
}

FakeDisplayGamma::Output* FakeDisplayGamma::Named(std::string_view name) {
  const auto found = std::find_if(outputs_.begin(), outputs_.end(),
                                  [name](const Output& o) { return o.name == name; });
  return found != outputs_.end() ? &*found : nullptr;
}

// An unknown handle is ignored here and in RefuseAppliesTo, unlike in the setters that go through
// Known.
void FakeDisplayGamma::FailCaptureOf(OutputHandle output, bool fail) {
  if (Output* found = Find(output)) {
    found->failCapture = fail;
  }
}

void FakeDisplayGamma::RefuseAppliesTo(OutputHandle output, bool refuse) {
  if (Output* found = Find(output)) {
    found->refuse = refuse;
  }
}

// Includes refused ramps, as Apply records each attempt.
std::vector<GammaRamp> FakeDisplayGamma::AppliedRamps() const {
  std::vector<GammaRamp> ramps;
  ramps.reserve(applies_.size());
  for (const ApplyRecord& apply : applies_) {
    ramps.push_back(apply.ramp);
  }
  return ramps;
}

std::vector<GammaRamp> FakeDisplayGamma::AppliedRamps(OutputHandle output) const {
  std::vector<GammaRamp> ramps;
  for (const ApplyRecord& apply : applies_) {
    // Writes to a name that no output bears are recorded under handle 0.
    if (apply.output == output) {
      ramps.push_back(apply.ramp);
    }
  }
  return ramps;
}

const GammaRamp& FakeDisplayGamma::DisplayRamp() const {
  const std::vector<OutputHandle> connected = ConnectedOutputs();
  if (connected.empty()) {
    throw std::logic_error("FakeDisplayGamma: no output connected");
  }
  return OutputRampOf(connected.front());
}

const GammaRamp& FakeDisplayGamma::OutputRampOf(OutputHandle output) const {
  return const_cast<FakeDisplayGamma&>(*this).Known(output).ramp;
}

std::vector<OutputHandle> FakeDisplayGamma::ConnectedOutputs() const {
  std::vector<OutputHandle> ids;
  for (const Output& output : outputs_) {
    if (output.connected) {
      ids.push_back(output.id);
    }
  }
  return ids;
}

std::vector<OutputInfo> FakeDisplayGamma::Listing() const {
  std::vector<OutputInfo> listing;
  for (const Output& output : outputs_) {
    if (output.connected) {
      listing.push_back(
          OutputInfo{output.name, listing.empty(), output.gammaSize, output.advancedColour});
    }
  }
  return listing;
}

// Leaves the count of open screens, the Forget count, the event log and any pending change alone.
void FakeDisplayGamma::ClearRecords() {
  openScreenCalls_ = 0;
  captureCalls_ = 0;
  writeBatches_ = 0;
  applies_.clear();
}

OpenedScreen FakeDisplayGamma::OpenScreen() {
  ++openScreenCalls_;
  // A failed opening is counted as a call but opens nothing, and a pending change stays pending.
  if (failOpenScreen_) {
    log_.Record("DisplayGamma.OpenScreen failed");
    return std::unexpected(NoScreen{*failOpenScreen_, Error{kNoScreenDetail, ""}});
  }
  log_.Record("DisplayGamma.OpenScreen");
  ++openScreens_;
  // Whatever happened before the screen was taken is part of what it finds.
  changePending_ = false;
  return std::make_unique<Screen>(*this);
}

std::expected<GammaRamp, Error> FakeDisplayGamma::Capture(std::string_view name) {
  ++captureCalls_;
  const Output* found = Named(name);
  if (failCapture_ || found == nullptr || !found->connected || found->failCapture) {
    log_.Record("ScreenGamma.Capture failed");
    return std::unexpected(Error{"capture " + std::string(name), "fake display gives no ramp"});
  }
  log_.Record("ScreenGamma.Capture");
  return found->ramp;
}

Applied FakeDisplayGamma::Apply(std::string_view name, const GammaRamp& ramp) {
  Output* found = Named(name);
  bool accepted = found != nullptr && found->connected && !found->refuse;
  // A forced refusal is used up even by a write that would fail anyway, and accepts_ is not asked
  // meanwhile. With two left, the next two writes are refused and the third is judged normally.
  if (refusalsLeft_ > 0) {
    --refusalsLeft_;
    accepted = false;
  } else if (accepted && accepts_) {
    accepted = accepts_(ramp);
  }
  applies_.push_back(ApplyRecord{ramp, accepted, found != nullptr ? found->id : 0});
  log_.Record(accepted ? "ScreenGamma.Apply accepted" : "ScreenGamma.Apply refused");
  if (!accepted) {
    return std::unexpected(Error{"apply " + std::string(name), kRefusal});
  }
  // Reached only by accepted writes, so a refused one leaves the output's old ramp in place.
  found->ramp = ramp;
  return {};
}

bool FakeDisplayGamma::TakeChanges() {
  // Reads and clears in one step, so a second call reports nothing until another change comes.
  const bool changed = std::exchange(changePending_, false);
  log_.Record(changed ? "ScreenGamma.TakeChanges changed" : "ScreenGamma.TakeChanges");
  return changed;
}

void FakeDisplayGamma::Close() {
  --openScreens_;
  log_.Record("ScreenGamma.Close");
}

}  // namespace dca::fake
