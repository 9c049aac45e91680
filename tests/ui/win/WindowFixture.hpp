#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/Layout.hpp"
#include "core/GammaRamp.hpp"
#include "platform/win/WinMessageBox.hpp"
#include "platform/win/WinProgramFiles.hpp"
#include "tests/platform/win/GdiTestCalls.hpp"
#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/behaviour/CountingDisplayGamma.hpp"
#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeLog.hpp"
#include "tests/support/fakes/FakeProcess.hpp"
#include "tests/support/fakes/FakeShell.hpp"
#include "tests/ui/win/ControlWindow.hpp"
#include "ui/win/AdjusterWindow.hpp"

namespace dca::wintest {

/// The real GDI calls, with monitors that can be unplugged: the DC of an unplugged monitor gives
/// no ramp and takes none, so the screen drops it at its next listing, as Windows drops a
/// monitor that is gone. Records the last ramp sent to each monitor.
class UnpluggingCalls final : public RecordingGammaCalls {
 public:
  [[nodiscard]] BOOL GetRamp(HDC dc, WORD* ramp) override;
  [[nodiscard]] BOOL SetRamp(HDC dc, WORD* ramp) override;

  void Unplug(const std::wstring& device, bool unplugged);
  /// The last ramp sent to `device`'s DC, accepted or not; the zero ramp before any.
  [[nodiscard]] GammaRamp LastSent(const std::wstring& device) const;

 private:
  std::set<std::wstring> unplugged_;
  std::map<std::wstring, GammaRamp> sent_;
};

/// The real window with the real display, message box and files; the shell, the end of the
/// process and the log are recorded instead, and the display configuration can say that a
/// monitor shows advanced colour. The display starts from a known ramp that is not the identity.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  [[nodiscard]] HWND Main() const { return window_->Window(); }
  [[nodiscard]] HWND Hwnd(layout::Id id) const { return ControlWindow(Main(), id); }
  [[nodiscard]] HWND Slider(int index) const { return Hwnd(layout::SliderOf(index)); }

  /// A scroll notification from slider `index` to the window, as the scroll bar sends it.
  void Scroll(int index, WORD code, int position = 0) const;
  /// The value of slider `index` as the window reports it to the controller.
  [[nodiscard]] int Value(int index) const;
  /// Where the scroll bar control draws its thumb.
  [[nodiscard]] int ThumbPosition(int index) const;
  /// Sets slider values the way the program does (notifying on change).
  void SetValues(int red, int green, int blue);

  /// Handles waiting messages as the program's loop does.
  void Pump() const;
  /// Posts a key press (down and up) to `target` and handles it as the program's loop does.
  void PressKey(HWND target, WPARAM key) const;

  [[nodiscard]] std::string TextOf(HWND window) const;
  [[nodiscard]] std::string Title() const { return TextOf(Main()); }

  /// The display's ramp right now.
  [[nodiscard]] GammaRamp Display() const;

  [[nodiscard]] std::filesystem::path RampFileBesideUs() const;

  GammaRamp baseline_;  // what the display reported just before the window was made
  UnpluggingCalls calls_;
  ScriptedDisplayConfig displayConfig_;
  GdiDisplayWithCalls gdi_{{calls_, displayConfig_}};
  behaviour::CountingDisplayGamma display_{gdi_};
  fake::EventLog log_;
  fake::FakeShell shell_{log_};
  win::WinMessageBox messageBox_;
  win::WinProgramFiles files_;
  fake::FakeProcess process_{log_};
  fake::FakeLog programLog_;
  std::unique_ptr<win::AdjusterWindow> window_;
};

}  // namespace dca::wintest
