#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/AdjusterView.hpp"
#include "core/GammaRamp.hpp"
#include "core/RampFile.hpp"
#include "platform/DisplayGamma.hpp"
#include "platform/Log.hpp"
#include "platform/MessageBox.hpp"
#include "platform/Process.hpp"
#include "platform/ProgramFiles.hpp"
#include "platform/Shell.hpp"

namespace dca {

/// The services the controller talks through; all outlive it.
struct AdjusterServices {
  DisplayGammaService& display;
  Shell& shell;
  MessageBoxService& messageBox;
  ProgramFiles& files;
  ProcessControl& process;
  /// Where the reasons go that the window only sums up in its title.
  Log& log;
};

/// One output's ramps: each output is adjusted from its own baseline.
struct OutputState {
  /// The screen knows an output by its name for the run, also when it goes and comes back.
  std::string name;
  /// Captured when the output was first seen, or when it came back with a ramp that someone
  /// else had set; the ramp file's ramp once a restore read it.
  GammaRamp baseRamp;
  /// The ramp in force: baseRamp adjusted by the sliders, as last sent (or to be sent).
  GammaRamp outRamp;
  /// The ramp the output last took from the program; nullopt before it took one.
  std::optional<GammaRamp> taken;
  /// Why the output last refused its ramp, as written to the log; empty while it takes them.
  std::string refusal;
  /// Whether the output shows advanced colour (HDR), as last listed.
  bool advancedColour = false;
};

/// The program state, alive as long as the window.
struct AdjusterState {
  std::unique_ptr<ScreenGamma> screen;
  /// The outputs as last listed by the screen, primary first.
  std::vector<OutputState> outputs;
  /// Outputs seen earlier in the run that are gone now, kept for their baselines.
  std::vector<OutputState> away;
};

/// Text of channel label `channel` for `percent`: "红色 -50%", "绿色 0%", "蓝色 50%".
[[nodiscard]] std::string ChannelLabelText(ChannelIndex channel, int percent);

/// Warning text for a ramp file that is present but unreadable or not in the format.
[[nodiscard]] std::string RampFileErrorText(const RampFileError& error);

/// Everything the window does that needs no toolkit. Front-ends forward their six events here.
class AdjusterController {
 public:
  AdjusterController(AdjusterView& view, AdjusterServices services);
  AdjusterController(const AdjusterController&) = delete;
  AdjusterController& operator=(const AdjusterController&) = delete;

  /// Once, after the controls exist and before the window is first shown.
  void OnWindowLoad();
  /// Value-changed notification of any slider: all three channels are recomputed.
  void OnSliderChanged();
  /// Click of the restore button: sliders to 0, baseline from the ramp file when present, then
  /// applied.
  void OnRestoreClick();
  /// Click of the home page button.
  void OnHomePageClick();
  /// Click of the site link.
  void OnSiteLinkClick();
  /// The window is being closed: ends the program, writing nothing back.
  void OnWindowUnload();
  /// News of the displays may have arrived: the screen's Changes() turned readable, or the
  /// window was told that the displays changed (on a screen without a change source each such
  /// message is news). When outputs came or went or may have lost their ramp, new ones are
  /// captured and adjusted at once, gone ones kept aside, the rest get their ramp back. One that
  /// comes back keeps its baseline while it still holds what the program last sent it; a ramp
  /// that someone else set meanwhile is its new baseline.
  void OnDisplayNews();
  /// What the window watches for display changes; empty when there is nothing to watch.
  [[nodiscard]] ChangeSource Changes() const;

 private:
  friend struct ControllerInspector;  // the tests' look at the state

  /// Hands `address` to the shell with the window as owner.
  bool OpenWebAddress(std::string_view address);
  /// The value of slider `channel` as the percent for its channel.
  [[nodiscard]] ChannelPercent SliderPercent(ChannelIndex channel) const;
  /// Captures `info` as a new output: its own ramp is its baseline.
  [[nodiscard]] OutputState CaptureOutput(const OutputInfo& info) const;
  /// `output` came back (or is new): its own ramp is its baseline unless it still holds what it
  /// last took from the program, or has none worth starting from.
  void CaptureBaseline(OutputState& output) const;
  /// Takes the screen's listing as the outputs in use: known ones keep their state, ones that
  /// come back or are new get their baseline; true when any joined.
  bool TakeListing();
  /// Recomputes every output's outRamp from its baseRamp at the sliders' values.
  [[nodiscard]] bool AdjustOutputs();
  /// Sends every output its outRamp, then follows the news that the sending brought.
  void SendOutRamps();
  /// Sends every output its outRamp once; the reasons of refusals go to the log.
  void ApplyOutRamps();
  /// Writes `output`'s refusal to the log when its reason is new.
  void LogRefusal(OutputState& output, const Applied& answer) const;
  /// The window's title with the notices that hold now.
  void UpdateTitle();

  AdjusterView& view_;
  AdjusterServices services_;
  AdjusterState state_;
  bool rampRefused_ = false;
  /// The title as last set, to set it only when it changes.
  std::string title_;
  /// There is no screen and the title says why for the whole run: the notice that says so.
  std::string_view noScreenNotice_;
};

}  // namespace dca
