#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string_view>

#include "app/AdjusterController.hpp"
#include "app/AdjusterView.hpp"
#include "app/Layout.hpp"
#include "ui/win/ChildControl.hpp"
#include "ui/win/Controls.hpp"
#include "ui/win/DisplayEvents.hpp"
#include "ui/win/DpiResources.hpp"
#include "ui/win/ScrollBar.hpp"

namespace dca::win {

/// The dialog control id (GetDlgCtrlID) of the window of table entry `id`: clear of IDOK and
/// IDCANCEL, so that no button acts as the default or the cancel button.
[[nodiscard]] constexpr int ControlIdOf(layout::Id id) {
  return 100 + static_cast<int>(id);
}

/// The program's window in plain Win32, built from the layout table and driven by the
/// controller. Geometry and fonts follow the window's DPI.
class AdjusterWindow final : public AdjusterView {
 public:
  explicit AdjusterWindow(AdjusterServices services);
  ~AdjusterWindow() override;

  /// Creates the window and its controls and runs the load handling; the window is not shown
  /// yet. False when a window, a control or a resource could not be made; the load handling has
  /// not run then, and destroying the window runs no unload handling either.
  [[nodiscard]] bool Create(HINSTANCE instance);
  /// Shows the window with the keyboard focus on the first control in tab order.
  void Show(int showCommand) const;

  [[nodiscard]] HWND Window() const { return hwnd_; }

  void SetSliderMinimum(ChannelIndex index, int minimum) override;
  void SetSliderMaximum(ChannelIndex index, int maximum) override;
  void SetSliderValue(ChannelIndex index, int value) override;
  [[nodiscard]] int SliderValue(ChannelIndex index) const override;
  void SetChannelLabelText(ChannelIndex index, std::string_view text) override;
  void SetWindowTitle(std::string_view title) override;
  [[nodiscard]] NativeWindow Handle() const override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  [[nodiscard]] bool RegisterWindowClass() const;
  /// The child window of a control of the table; null before it is made.
  [[nodiscard]] HWND ControlHandle(layout::Id id) const;
  [[nodiscard]] bool CreateControls();
  /// The wrapper of one table entry, of the kind the entry names, wired to its action; nullptr
  /// when its window could not be made.
  [[nodiscard]] std::unique_ptr<ChildControl> MakeControl(const layout::Control& control,
                                                          HWND parent);
  void SizeFrame() const;
  void ApplyDpi(UINT dpi, const RECT& suggested);
  void Unload();

  /// Slider or channel label `index`; throws std::out_of_range past 0..2.
  [[nodiscard]] ScrollBar& ChannelSlider(ChannelIndex index) const;
  [[nodiscard]] StaticText& ChannelLabel(ChannelIndex index) const;
  [[nodiscard]] PixelRect PixelsOf(const layout::Control& control) const;
  [[nodiscard]] HWND FirstTabStop() const;

  AdjusterController controller_;
  HINSTANCE instance_ = nullptr;
  HWND hwnd_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  HWND lastFocus_ = nullptr;
  bool loaded_ = false;
  bool unloaded_ = false;
  // From the load until the window goes: the events that are news of the displays.
  std::unique_ptr<DisplayEventSubscriptions> displayEvents_;

  std::unique_ptr<DpiResources> resources_;  // outlives the controls that draw with it
  std::array<std::unique_ptr<ChildControl>, layout::kControlCount> controls_;
  std::array<ScrollBar*, kChannels> channelSliders_{};
  std::array<StaticText*, kChannels> channelLabels_{};
  Tooltip tooltip_;
};

}  // namespace dca::win
