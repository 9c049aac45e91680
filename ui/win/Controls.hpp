#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace dca::win {

/// A child window's place in its parent's client area, in device pixels.
struct PixelRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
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
  /// Sets the control's font and redraws it.
  void SetFont(HFONT font) const;

  /// Passes a notification that a parent received to the wrapper of the child it concerns;
  /// true when that wrapper handled it, `result` being the message's answer.
  static bool ReflectNotification(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

 protected:
  /// Creates the child window and attaches this wrapper; false when creation failed.
  bool CreateChild(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style,
                   const PixelRect& rect, int id);

  virtual bool OnReflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

 private:
  HWND hwnd_ = nullptr;
};

/// Text and background colours of a static control; nullopt takes the dialog defaults.
struct StaticColours {
  std::optional<COLORREF> text;
  std::optional<COLORREF> background;
  HBRUSH backgroundBrush = nullptr;  ///< solid brush of `background` when that is set
};

struct PanelCreateArgs {
  HWND parent = nullptr;
  PixelRect rect;
  int id = 0;
  HBRUSH background = nullptr;
};

/// A plain child container with its own background that clips its children.
class Panel final : public ChildControl {
 public:
  bool Create(const PanelCreateArgs& args);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HBRUSH background_ = nullptr;
};

struct ImageCreateArgs {
  HWND parent = nullptr;
  PixelRect rect;
  int id = 0;
  HBITMAP colour = nullptr;  ///< black where the mask is set
  HBITMAP mask = nullptr;    ///< monochrome, 1 where the picture is transparent
  HBRUSH background = nullptr;
};

/// A picture with a transparency mask, drawn to fill its box, no frame.
class ImageBox final : public ChildControl {
 public:
  bool Create(const ImageCreateArgs& args);

 private:
  bool OnReflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void Draw(const DRAWITEMSTRUCT& item) const;

  HBITMAP colour_ = nullptr;
  HBITMAP mask_ = nullptr;
  HBRUSH background_ = nullptr;
};

struct LabelCreateArgs {
  HWND parent = nullptr;
  PixelRect rect;
  int id = 0;
  std::wstring text;
  HFONT font = nullptr;
  StaticColours colours;
  HCURSOR cursor = nullptr;  ///< shown over the label; nullptr for the parent's
  bool clickable = false;
};

/// Left-aligned one-line static text that takes no focus; optionally clickable with its own
/// mouse pointer.
class Label final : public ChildControl {
 public:
  Label() = default;
  ~Label() override;

  bool Create(const LabelCreateArgs& args);
  void SetText(const std::wstring& text) const;

  /// Called on a click of a clickable label: the left button pressed and released again, both
  /// over the visible part of its box.
  std::function<void()> onClick;

 private:
  static LRESULT CALLBACK ClickProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR self);
  bool OnReflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  StaticColours colours_;
  HCURSOR cursor_ = nullptr;
  bool clickable_ = false;
  bool pressed_ = false;
};

struct ScrollBarCreateArgs {
  HWND parent = nullptr;
  PixelRect rect;
  int id = 0;
};

/// A horizontal scroll bar holding one integer value.
///
/// Arrow and track clicks and key steps move the value by 1 and call onValueChanged at once;
/// while the thumb is dragged it follows the mouse and nothing is called; its release calls
/// onValueChanged once. Every call happens only when the value differs from the one before.
/// SetValue, SetMinimum and SetMaximum call nothing.
class ScrollBar final : public ChildControl {
 public:
  bool Create(const ScrollBarCreateArgs& args);

  void SetMinimum(int minimum);
  void SetMaximum(int maximum);
  void SetValue(int value);
  [[nodiscard]] int Value() const { return value_; }
  [[nodiscard]] int Minimum() const { return minimum_; }
  [[nodiscard]] int Maximum() const { return maximum_; }

  std::function<void()> onValueChanged;

 private:
  bool OnReflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void ShowThumbAt(int position) const;
  void SendRange() const;
  void Commit(int value);

  int minimum_ = 0;
  int maximum_ = 100;
  int value_ = 0;
};

struct ButtonCreateArgs {
  HWND parent = nullptr;
  PixelRect rect;
  int id = 0;
  std::wstring text;
  HFONT font = nullptr;
};

/// A push button with a centred caption; neither the default nor the cancel button.
class Button final : public ChildControl {
 public:
  bool Create(const ButtonCreateArgs& args);

  std::function<void()> onClick;

 private:
  bool OnReflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

/// One tooltip window serving several controls of one top-level window.
class Tooltip {
 public:
  Tooltip() = default;
  Tooltip(const Tooltip&) = delete;
  Tooltip& operator=(const Tooltip&) = delete;
  ~Tooltip();

  bool Create(HWND owner);
  /// Shows `text` while the mouse rests on `tool`; false when the tooltip refused it.
  bool AddTool(HWND tool, const std::wstring& text) const;
  [[nodiscard]] HWND Handle() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

}  // namespace dca::win
