/*
 * Turns window events into gamma ramps for the display. OnWindowLoad has to come first: it opens
 * the screen and sets the baseline ramp that the other handlers build on. Slider moves compute an
 * output ramp from that baseline, while restoring loads the ramp file into the baseline itself.
 * Both end in ApplyRamp, which also keeps the window title in line with whether the display took
 * the ramp.
 */
#include "frmMon/AdjusterController.hpp"

#include <algorithm>
#include <string>

#include "core/ChannelAdjust.hpp"
#include "frmMon/Layout.hpp"
#include "frmMon/Texts.hpp"
#include "frmMon/WebAddresses.hpp"

namespace dca {
namespace {

constexpr int kSliderMinimum = -50;
constexpr int kSliderMaximum = 50;

// A display that never had a ramp (an X server without a monitor) reports all zeros; as a baseline
// that would turn the screen black at the first slider move.
bool IsUsableBaseline(const GammaRamp& ramp) {
  return std::any_of(ramp.words.begin(), ramp.words.end(), [](std::int16_t w) { return w != 0; });
}

// The switch has no default, so compilers can warn when a new enumerator lacks its text.
std::string_view ProblemText(RampFileProblem problem) {
  switch (problem) {
    case RampFileProblem::CannotOpen:
      return "无法打开文件";
    case RampFileProblem::CannotRead:
      return "读取文件时出错";
    case RampFileProblem::TooLarge:
      return "文件过大，前 1 MiB 内没有完整的 768 个数";
    case RampFileProblem::ByteOrderMark:
      return "文件以字节顺序标记（BOM）开头";
    case RampFileProblem::NotANumber:
      return "含有不是整数的内容";
    case RampFileProblem::NumberOutOfRange:
      return "数值超出 -32768 到 32767 的范围";
    case RampFileProblem::SpacesBetweenNumbers:
      return "两个数之间只有空格，缺少逗号或换行";
    case RampFileProblem::EmptyField:
      return "有空白的数据项或空行";
    case RampFileProblem::LoneLineBreak:
      return "换行符不是回车加换行";
    case RampFileProblem::TooFewNumbers:
      return "数据不足 768 个";
  }
  return "格式错误";
}

}  // namespace

// Channel 0 at -5 gives "红色 -5%"; a channel outside the prefix table makes at() throw.
std::string ChannelLabelText(ChannelIndex channel, int percent) {
  std::string text(texts::kChannelPrefixes.at(static_cast<std::size_t>(channel)));
  text += std::to_string(percent);
  text += '%';
  return text;
}

std::string RampFileErrorText(const RampFileError& error) {
  std::string text = "配置文件读取失败：";
  if (error.line > 0) {
    text += "第 " + std::to_string(error.line) + " 行第 " + std::to_string(error.column) +
            " 列（第 " + std::to_string(error.number) + " 个数）";
  }
  text += ProblemText(error.problem);
  text += "。本次仅恢复到默认的状态！";
  return text;
}

AdjusterController::AdjusterController(AdjusterView& view, AdjusterServices services)
    : view_(view), services_(services) {}

void AdjusterController::OnWindowLoad() {
  state_.hScreenDC = services_.display.OpenScreen();
  const bool captured = state_.hScreenDC != nullptr && state_.hScreenDC->Capture(state_.baseRamp);
  // The screen may be missing, the capture may fail or the ramp may be all zeros; each case falls
  // back to the identity ramp, so a baseline exists even without a display.
  if (!captured || !IsUsableBaseline(state_.baseRamp)) {
    state_.baseRamp = IdentityRamp();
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

// The index is ignored because a ramp is sent whole, so all channels are recomputed. Each starts
// from the baseline and not from the last output: moving from 10 to 20 gives 20 percent, not 10
// and 20 compounded.
void AdjusterController::OnSliderChanged(ChannelIndex /*index*/) {
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    // The sliders' range keeps the percent within -50..50, where no step can fail.
    const int percent = std::clamp(view_.SliderValue(c), kSliderMinimum, kSliderMaximum);
    const AdjustStatus status =
        AdjustChannel(state_.baseRamp, state_.outRamp, static_cast<ChannelPercent>(percent), c);
    if (status != AdjustStatus::Ok) {
      return;  // unreachable within the range; never send a half-computed ramp
    }
    view_.SetChannelLabelText(c, ChannelLabelText(c, view_.SliderValue(c)));
  }
  ApplyRamp(state_.outRamp);
}

void AdjusterController::OnRestoreClick() {
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    view_.SetSliderValue(c, 0);
  }
  const std::optional<std::filesystem::path> directory = services_.files.ExecutableDirectory();
  // An unknown program directory is treated like a missing file and gives the same warning.
  const std::optional<std::filesystem::path> path =
      directory ? std::optional(RampFilePath(*directory)) : std::nullopt;
  if (path && services_.files.RampFileExists(*path)) {
    // The file is read into the baseline, so later slider moves adjust the file's ramp and no
    // longer the captured one.
    if (const std::optional<RampFileError> error = ReadRampFile(*path, state_.baseRamp)) {
      services_.messageBox.ShowWarning(view_.Handle(), texts::kWarningTitle,
                                       RampFileErrorText(*error));
    }
  } else {
    services_.messageBox.ShowWarning(view_.Handle(), texts::kWarningTitle, texts::kRampFileMissing);
  }
  // Runs after a warning too, so the display gets the current baseline, matching the zeroed
  // sliders, even when no file was found.
  ApplyRamp(state_.baseRamp);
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

bool AdjusterController::ApplyRamp(const GammaRamp& ramp) {
  const bool accepted = state_.hScreenDC != nullptr && state_.hScreenDC->Apply(ramp);
  // True only when the outcome changes: a first refusal (false == false) adds the notice, a second
  // one (false == true) leaves the title alone, and the next success removes it. A missing screen
  // counts as a refusal.
  if (accepted == rampRefused_) {
    rampRefused_ = !accepted;
    std::string title(layout::kWindow.title);
    if (rampRefused_) {
      title += texts::kRampRefusedNotice;
    }
    view_.SetWindowTitle(title);
  }
  return accepted;
}

bool AdjusterController::OpenWebAddress(std::string_view address) {
  return services_.shell.OpenWebAddress(view_.Handle(), address);
}

}  // namespace dca
