/*
 * Gives each window test a live adjuster window on the real display, with helpers that drive it by
 * messages and read back its state. SetUp fixes the display's ramp first and creates the window
 * after it, so the window starts from a known state. Ramp calls look up the monitor behind the DC,
 * and one marked as unplugged fails without reaching the recording base class.
 */
#include "tests/ui/win/WindowFixture.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "platform/win/WideText.hpp"
#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/ui/win/MessagePump.hpp"

namespace dca::wintest {

BOOL UnpluggingCalls::GetRamp(HDC dc, WORD* ramp) {
  return unplugged_.contains(MonitorOf(dc)) ? FALSE : RecordingGammaCalls::GetRamp(dc, ramp);
}

BOOL UnpluggingCalls::SetRamp(HDC dc, WORD* ramp) {
  const std::wstring device = MonitorOf(dc);
  GammaRamp& sent = sent_[device];
  // Copied before the unplugged check, so a refused ramp is still recorded.
  std::memcpy(sent.words.data(), ramp, sizeof(sent.words));
  return unplugged_.contains(device) ? FALSE : RecordingGammaCalls::SetRamp(dc, ramp);
}

void UnpluggingCalls::Unplug(const std::wstring& device, bool unplugged) {
  if (unplugged) {
    unplugged_.insert(device);
  } else {
    unplugged_.erase(device);
  }
}

GammaRamp UnpluggingCalls::LastSent(const std::wstring& device) const {
  const auto found = sent_.find(device);
  return found != sent_.end() ? found->second : GammaRamp{};
}

void WindowTest::SetUp() {
  // Slightly dark and tinted, so that a capture cannot pass for the identity fallback.
  ASSERT_TRUE(WriteDisplayRamp(CurveRamp(1.15, 0.97, 0.94, 0.91)))
      << "the display refused the starting ramp";
  const std::optional<GammaRamp> before = ReadDisplayRamp();
  ASSERT_TRUE(before.has_value()) << "GetDeviceGammaRamp failed";
  // Kept as read back, not as written, so later comparisons use what the display reports.
  baseline_ = *before;
  ASSERT_NE(baseline_, IdentityRamp());

  std::error_code ignored;
  // Must precede Create, so that no file from an earlier run is there when the window starts.
  std::filesystem::remove_all(RampFileBesideUs(), ignored);

  window_ = std::make_unique<win::AdjusterWindow>(
      AdjusterServices{display_, shell_, messageBox_, files_, process_, programLog_});
  ASSERT_TRUE(window_->Create(GetModuleHandleW(nullptr)));
  ASSERT_EQ(GetDpiForWindow(Main()), 96u) << "the tests expect the usual 96 DPI";
  window_->Show(SW_SHOWNORMAL);
  Pump();
}

void WindowTest::TearDown() {
  // Runs even when an assertion stopped SetUp early; window_ may then be null, and reset() does
  // nothing.
  window_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(RampFileBesideUs(), ignored);
}

void WindowTest::Scroll(int index, WORD code, int position) const {
  // Going through short keeps a negative position as its 16-bit pattern: -1 travels as 0xFFFF.
  const auto thumb = static_cast<WORD>(static_cast<short>(position));
  SendMessageW(Main(), WM_HSCROLL, MAKEWPARAM(code, thumb),
               reinterpret_cast<LPARAM>(Slider(index)));
}

int WindowTest::Value(int index) const {
  return window_->SliderValue(static_cast<ChannelIndex>(index));
}

int WindowTest::ThumbPosition(int index) const {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_POS;
  GetScrollInfo(Slider(index), SB_CTL, &info);
  return info.nPos;
}

void WindowTest::SetValues(int red, int green, int blue) {
  window_->SetSliderValue(0, red);
  window_->SetSliderValue(1, green);
  window_->SetSliderValue(2, blue);
}

void WindowTest::Pump() const {
  HandleWaitingMessages(Main());
}

void WindowTest::PressKey(HWND target, WPARAM key) const {
  const UINT scan = MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
  PostMessageW(target, WM_KEYDOWN, key, static_cast<LPARAM>(1 | (scan << 16)));
  // Bit 0 is a repeat count of 1, the scan code starts at bit 16, and bits 30 and 31 mark a
  // release. Scan code 0x0F gives 0x000F0001 down and 0xC00F0001 up.
  PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(1 | (scan << 16) | (3u << 30)));
  Pump();
}

std::string WindowTest::TextOf(HWND window) const {
  return win::WideToUtf8(WindowText(window));
}

GammaRamp WindowTest::Display() const {
  const std::optional<GammaRamp> ramp = ReadDisplayRamp();
  EXPECT_TRUE(ramp.has_value()) << "GetDeviceGammaRamp failed";
  // EXPECT_TRUE does not stop the test, so a failed read still needs a value: the zero ramp.
  return ramp.value_or(GammaRamp{});
}

std::filesystem::path WindowTest::RampFileBesideUs() const {
  return ThisProgramDirectory() / L"mc.ms";
}

}  // namespace dca::wintest
