#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/AdjusterView.hpp"
#include "core/GammaRamp.hpp"
#include "core/RampFile.hpp"
#include "platform/DisplayGamma.hpp"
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
};

/// The program state, alive as long as the window.
struct AdjusterState {
  GammaRamp baseRamp;
  GammaRamp outRamp;
  std::unique_ptr<ScreenGamma> hScreenDC;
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
  /// Value-changed notification of any slider; `index` names it but changes nothing.
  void OnSliderChanged(ChannelIndex index);
  /// Click of Command1: sliders to 0, baseline from the ramp file when present, then applied.
  void OnRestoreClick();
  /// Click of Command2.
  void OnHomePageClick();
  /// Click of Label3.
  void OnSiteLinkClick();
  /// The window is being closed: ends the program, writing nothing back.
  void OnWindowUnload();

  /// Sends `ramp` to the display; a refusal shows a notice in the title until one is accepted.
  bool ApplyRamp(const GammaRamp& ramp);
  /// Hands `address` to the shell with the window as owner.
  bool OpenWebAddress(std::string_view address);

  [[nodiscard]] const AdjusterState& State() const { return state_; }

 private:
  /// The value of slider `channel` as the percent for its channel.
  [[nodiscard]] ChannelPercent SliderPercent(ChannelIndex channel) const;

  AdjusterView& view_;
  AdjusterServices services_;
  AdjusterState state_;
  bool rampRefused_ = false;
};

}  // namespace dca
