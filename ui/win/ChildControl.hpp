#pragma once

#include <windows.h>

#include <string>

namespace dca::win {

/// Style of every child control: visible, and clipped by the siblings stacked above it.
inline constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;

/// The module that created `window`.
[[nodiscard]] HINSTANCE InstanceOf(HWND window);

/// A child window's place in its parent's client area, in device pixels.
struct PixelRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

/// The GDI objects a control draws with. The window owns them and hands a control new ones with
/// SetLook before the old ones go; what a control does not draw with stays null.
struct ControlLook {
  HFONT font = nullptr;           ///< nullptr: the control's own default font
  HBRUSH background = nullptr;    ///< fills the box where the control paints its background
  HBITMAP picture = nullptr;      ///< black where the mask is set
  HBITMAP pictureMask = nullptr;  ///< monochrome, 1 where the picture is transparent
  HCURSOR pointer = nullptr;      ///< shown over the control; nullptr for the parent's
};

/// Base of the child control wrappers. A parent hands the notifications it gets from a child
/// (WM_COMMAND, WM_HSCROLL, WM_CTLCOLOR*, WM_DRAWITEM, WM_SETCURSOR) back to the child's wrapper
/// with ReflectNotification; the wrapper is found through a property of the child window.
class ChildControl {
 public:
  ChildControl() = default;
  ChildControl(const ChildControl&) = delete;
  ChildControl& operator=(const ChildControl&) = delete;
  virtual ~ChildControl();

  [[nodiscard]] HWND Handle() const { return hwnd_; }
  /// Moves and resizes the control (after a DPI change).
  void Place(const PixelRect& rect) const;
  /// Draws with `look` from now on (after a DPI change) and redraws.
  void SetLook(const ControlLook& look);

  /// Passes a notification that a parent received to the wrapper of the child it concerns;
  /// true when that wrapper handled it, `result` being the message's answer.
  static bool ReflectNotification(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

 protected:
  /// Creates the child window, attaches this wrapper and hands it the look's font; false when
  /// creation failed.
  bool CreateChild(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style,
                   const PixelRect& rect, int id, const ControlLook& look);

  [[nodiscard]] const ControlLook& Look() const { return look_; }
  /// The wrapper attached to `window`, or nullptr.
  [[nodiscard]] static ChildControl* WrapperOf(HWND window);

  virtual bool OnReflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

 private:
  HWND hwnd_ = nullptr;
  ControlLook look_;
};

}  // namespace dca::win
