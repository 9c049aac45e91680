#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "app/AdjusterController.hpp"
#include "app/AdjusterView.hpp"
#include "app/Layout.hpp"
#include "platform/win/WinHandles.hpp"
#include "ui/win/Controls.hpp"
#include "ui/win/DisplayEvents.hpp"

namespace dca::win {

/// The program's window in plain Win32, built from the layout table and driven by the
/// controller. Geometry and fonts follow the window's DPI.
class FrmMon final : public AdjusterView {
 public:
  explicit FrmMon(AdjusterServices services);
  ~FrmMon() override;

  /// Creates the window and its controls and runs the load handling; the window is not shown
  /// yet. False when a window, a control or a resource could not be made; the load handling has
  /// not run then, and destroying the window runs no unload handling either.
  [[nodiscard]] bool Create(HINSTANCE instance);
  /// Shows the window with the keyboard focus on the first control in tab order.
  void Show(int showCommand) const;

  [[nodiscard]] HWND Window() const { return hwnd_; }
  /// The child window of a control of the table.
  [[nodiscard]] HWND ControlHandle(layout::Id id) const;
  /// The tooltip window serving the controls that have a tooltip.
  [[nodiscard]] HWND TooltipHandle() const { return tooltip_.Handle(); }
  [[nodiscard]] const AdjusterController& Controller() const { return controller_; }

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
  [[nodiscard]] bool LoadImages();
  [[nodiscard]] bool MakeFonts();
  [[nodiscard]] bool MakeBrushes();
  [[nodiscard]] bool CreateControls();
  [[nodiscard]] bool CreateControl(const layout::Control& control);
  void ConnectEvents();
  void SizeFrame() const;
  void ApplyDpi(UINT dpi, const RECT& suggested);
  void Unload();

  [[nodiscard]] ChildControl& ChildOf(layout::Id id);
  [[nodiscard]] const ChildControl& ChildOf(layout::Id id) const;
  [[nodiscard]] Label& LabelOf(layout::Id id);
  [[nodiscard]] Button& ButtonOf(layout::Id id);
  [[nodiscard]] ScrollBar& SliderAt(ChannelIndex index);
  [[nodiscard]] const ScrollBar& SliderAt(ChannelIndex index) const;
  [[nodiscard]] HFONT FontOf(const layout::Font* font) const;
  [[nodiscard]] HBRUSH BrushOf(layout::Rgb colour) const;
  [[nodiscard]] PixelRect PixelsOf(const layout::Control& control) const;
  [[nodiscard]] HWND FirstTabStop() const;

  AdjusterController controller_;
  HINSTANCE instance_ = nullptr;
  HWND hwnd_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  HWND lastFocus_ = nullptr;
  bool loaded_ = false;
  bool unloaded_ = false;
  // From the load until the window goes: events after which every ramp is sent again.
  std::unique_ptr<DisplayEventSubscriptions> displayEvents_;

  std::vector<std::pair<const layout::Font*, FontHandle>> fonts_;
  std::vector<std::pair<const layout::Font*, FontHandle>> retiredFonts_;
  std::vector<std::pair<COLORREF, BrushHandle>> brushes_;
  BitmapHandle headerPicture_;
  BitmapHandle headerPictureMask_;
  HCURSOR linkPointer_ = nullptr;

  Panel picture1_;
  ImageBox image1_;
  Label label2_;
  Label label3_;
  std::array<Label, kChannels> label1_;
  std::array<ScrollBar, kChannels> slider3_;
  Button command1_;
  Button command2_;
  Tooltip tooltip_;
};

}  // namespace dca::win
