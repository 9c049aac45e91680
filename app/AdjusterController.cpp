#include "app/AdjusterController.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/Layout.hpp"
#include "app/NoScreenText.hpp"
#include "app/RampFileLoad.hpp"
#include "app/Texts.hpp"
#include "app/WebAddresses.hpp"
#include "core/ChannelAdjust.hpp"

namespace dca {
namespace {

constexpr int kSliderMinimum = kLowestPercent;
constexpr int kSliderMaximum = kHighestPercent;

// Whether `held` is `sent` as a display keeps it: drivers keep 8 to 16 bits of each word, and a
// table of another size than 256 comes back interpolated.
bool HoldsSent(const GammaRamp& held, const GammaRamp& sent) {
  constexpr std::int32_t kLowByte = 0xFF;
  return std::equal(held.words.begin(), held.words.end(), sent.words.begin(),
                    [](std::int16_t a, std::int16_t b) {
                      const std::int32_t apart = WordToLevel(a) - WordToLevel(b);
                      return apart <= kLowByte && apart >= -kLowByte;
                    });
}

}  // namespace

std::string ChannelLabelText(ChannelIndex channel, int percent) {
  std::string text(texts::kChannelPrefixes.at(static_cast<std::size_t>(channel)));
  text += std::to_string(percent);
  text += '%';
  return text;
}

std::string RampFileErrorText(const RampFileError& error) {
  std::string text(texts::kRampFileUnreadable);
  text += RampFileProblemText(error);
  text += texts::kRampFileUnreadableEnd;
  return text;
}

AdjusterController::AdjusterController(AdjusterView& view, AdjusterServices services)
    : view_(view), services_(services), title_(layout::kWindow.title) {}

void AdjusterController::OnWindowLoad() {
  OpenedScreen opened = services_.display.OpenScreen();
  if (opened) {
    state_.screen = std::move(*opened);
  } else {
    services_.log.Write(opened.error().error.Text());
    // Said at once and for good where no slider move could ever change the screen.
    noScreenNotice_ = NoScreenTitleNotice(opened.error().reason);
    UpdateTitle();
  }
  if (state_.screen != nullptr) {
    static_cast<void>(TakeListing());
  }
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    view_.SetSliderMinimum(c, kSliderMinimum);
    view_.SetSliderMaximum(c, kSliderMaximum);
    view_.SetSliderValue(c, 0);
  }
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    view_.SetChannelLabelText(c, ChannelLabelText(c, view_.SliderValue(c)));
  }
}

void AdjusterController::OnSliderChanged() {
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    const ChannelPercent percent = SliderPercent(c);
    for (OutputState& output : state_.outputs) {
      if (AdjustChannel(output.baseRamp, output.outRamp, percent, c) != AdjustStatus::Ok) {
        return;  // unreachable within the range; never send a half-computed ramp
      }
    }
    // Read again, as the label shows what the slider holds once its channel is done.
    view_.SetChannelLabelText(c, ChannelLabelText(c, SliderPercent(c)));
  }
  SendOutRamps();
}

void AdjusterController::OnRestoreClick() {
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    view_.SetSliderValue(c, 0);
  }
  const std::optional<FilePath> directory = services_.files.ExecutableDirectory();
  const std::optional<FilePath> path =
      directory ? std::optional(RampFilePath(*directory)) : std::nullopt;
  if (path && services_.files.RampFileExists(*path)) {
    const std::expected<GammaRamp, RampFileError> fileRamp = LoadRampFile(services_.files, *path);
    if (!fileRamp) {
      services_.messageBox.ShowWarning(view_.Handle(), texts::kWarningTitle,
                                       RampFileErrorText(fileRamp.error()));
    } else {
      // The file holds one ramp for the whole desktop: every output starts from it now, also
      // one that is away.
      for (OutputState& output : state_.outputs) {
        output.baseRamp = *fileRamp;
      }
      for (OutputState& output : state_.away) {
        output.baseRamp = *fileRamp;
      }
    }
  } else {
    services_.messageBox.ShowWarning(view_.Handle(), texts::kWarningTitle, texts::kRampFileMissing);
  }
  for (OutputState& output : state_.outputs) {
    output.outRamp = output.baseRamp;
  }
  SendOutRamps();
}

void AdjusterController::OnHomePageClick() {
  // The shell tells the user itself when it cannot open the address; we add nothing.
  static_cast<void>(OpenWebAddress(MakerHomePageAddress));
}

void AdjusterController::OnSiteLinkClick() {
  static_cast<void>(OpenWebAddress(AuthorSiteAddress));
}

void AdjusterController::OnWindowUnload() {
  services_.process.EndProcess();
}

void AdjusterController::OnDisplayNews() {
  if (state_.screen == nullptr) {
    return;
  }
  const bool changed = state_.screen->TakeChanges();
  if (!changed && !state_.screen->Changes().Empty()) {
    return;
  }
  // A new output joins at the sliders' values; the others keep the ramp they were last sent.
  if (TakeListing() && !AdjustOutputs()) {
    return;
  }
  SendOutRamps();
}

ChangeSource AdjusterController::Changes() const {
  return state_.screen != nullptr ? state_.screen->Changes() : ChangeSource();
}

bool AdjusterController::TakeListing() {
  const auto named = [](const std::string& name) {
    return [&name](const OutputState& o) { return o.name == name; };
  };
  std::vector<OutputState> now;
  bool added = false;
  for (const OutputInfo& info : state_.screen->Listing()) {
    const auto known = std::find_if(state_.outputs.begin(), state_.outputs.end(), named(info.name));
    const auto away = std::find_if(state_.away.begin(), state_.away.end(), named(info.name));
    if (known != state_.outputs.end()) {
      now.push_back(std::move(*known));
      state_.outputs.erase(known);
    } else if (away != state_.away.end()) {
      CaptureBaseline(*away);
      now.push_back(std::move(*away));
      state_.away.erase(away);
      added = true;
    } else {
      now.push_back(CaptureOutput(info));
      added = true;
    }
    now.back().advancedColour = info.advancedColour;
  }
  // What is left has gone; its baseline waits for it to come back.
  for (OutputState& gone : state_.outputs) {
    state_.away.push_back(std::move(gone));
  }
  state_.outputs = std::move(now);
  UpdateTitle();
  return added;
}

OutputState AdjusterController::CaptureOutput(const OutputInfo& info) const {
  OutputState output{info.name, IdentityRamp(), IdentityRamp(), std::nullopt, {}, false};
  CaptureBaseline(output);
  output.outRamp = output.baseRamp;
  return output;
}

void AdjusterController::CaptureBaseline(OutputState& output) const {
  const std::expected<GammaRamp, Error> captured = state_.screen->Capture(output.name);
  if (!captured) {
    services_.log.Write(output.name + ": " + captured.error().Text());
    return;  // nothing better to start from than what it had
  }
  if (!IsUsableRamp(*captured)) {
    return;
  }
  if (!output.taken || !HoldsSent(*captured, *output.taken)) {
    output.baseRamp = *captured;
  }
}

bool AdjusterController::AdjustOutputs() {
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    const ChannelPercent percent = SliderPercent(c);
    for (OutputState& output : state_.outputs) {
      if (AdjustChannel(output.baseRamp, output.outRamp, percent, c) != AdjustStatus::Ok) {
        return false;
      }
    }
  }
  return true;
}

void AdjusterController::SendOutRamps() {
  ApplyOutRamps();
  // News that the screen read while it waited for the display are taken now: the descriptor
  // turns readable only for news that arrive while the program is idle. The bound keeps an
  // output that flickers on and off from holding the window.
  constexpr int kNewsRounds = 4;
  for (int round = 0;
       round < kNewsRounds && state_.screen != nullptr && state_.screen->TakeChanges(); ++round) {
    if (TakeListing() && !AdjustOutputs()) {
      return;
    }
    ApplyOutRamps();
  }
}

void AdjusterController::ApplyOutRamps() {
  if (!noScreenNotice_.empty()) {
    return;  // the title already says why
  }
  std::vector<OutputRamp> ramps;
  ramps.reserve(state_.outputs.size());
  for (const OutputState& output : state_.outputs) {
    ramps.push_back(OutputRamp{output.name, &output.outRamp});
  }
  // With no output in use nothing took the ramp (a holder that has gone lists none, as does a
  // screen whose monitors are all off): the notice stays until an output takes one.
  bool accepted = false;
  if (state_.screen != nullptr && !ramps.empty()) {
    const std::vector<Applied> answers = state_.screen->ApplyEach(ramps);
    accepted = answers.size() == ramps.size();
    for (std::size_t i = 0; i < answers.size() && i < state_.outputs.size(); ++i) {
      OutputState& output = state_.outputs[i];
      if (answers[i]) {
        output.taken = output.outRamp;
      } else {
        accepted = false;
      }
      LogRefusal(output, answers[i]);
    }
  }
  rampRefused_ = !accepted;
  UpdateTitle();
}

void AdjusterController::LogRefusal(OutputState& output, const Applied& answer) const {
  if (answer) {
    output.refusal.clear();
    return;
  }
  // Once per reason, not once per slider step.
  std::string reason = answer.error().Text();
  if (reason != output.refusal) {
    services_.log.Write(output.name + ": " + reason);
    output.refusal = std::move(reason);
  }
}

void AdjusterController::UpdateTitle() {
  std::string title(layout::kWindow.title);
  title += noScreenNotice_;
  if (rampRefused_) {
    title += texts::kRampRefusedNotice;
  }
  if (std::any_of(state_.outputs.begin(), state_.outputs.end(),
                  [](const OutputState& o) { return o.advancedColour; })) {
    title += texts::kAdvancedColourNotice;
  }
  if (title != title_) {
    title_ = std::move(title);
    view_.SetWindowTitle(title_);
  }
}

ChannelPercent AdjusterController::SliderPercent(ChannelIndex channel) const {
  // The sliders' range keeps the value within -50..50; the clamp makes the label and the
  // adjustment agree even on a toolkit that lets a value past it.
  return static_cast<ChannelPercent>(
      std::clamp(view_.SliderValue(channel), kSliderMinimum, kSliderMaximum));
}

bool AdjusterController::OpenWebAddress(std::string_view address) {
  return services_.shell.OpenWebAddress(view_.Handle(), address);
}

}  // namespace dca
