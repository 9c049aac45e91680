#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "ui/win/ChildControl.hpp"

namespace dca::win {

struct PanelCreateArgs {
  HWND parent = nullptr;
  PixelRect rect;
  int id = 0;
  ControlLook look;  ///< background: the panel's own
};

/// A plain child container with its own background that clips its children.
class Panel final : public ChildControl {
 public:
  bool Create(const PanelCreateArgs& args);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

struct ImageCreateArgs {
  HWND parent = nullptr;
  PixelRect rect;
  int id = 0;
  ControlLook look;  ///< picture, its mask, and the background it shows through
};

/// A picture with a transparency mask, drawn to fill its box, no frame.
class ImageBox final : public ChildControl {
 public:
  bool Create(const ImageCreateArgs& args);

 private:
  bool OnReflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void Draw(const DRAWITEMSTRUCT& item) const;
};

/// Text and background colours of a static control; nullopt takes the dialog defaults.
struct StaticColours {
  std::optional<COLORREF> text;
  std::optional<COLORREF> background;  ///< painted with the look's background brush
};

struct LabelCreateArgs {
  HWND parent = nullptr;
  PixelRect rect;
  int id = 0;
  std::wstring text;
  StaticColours colours;
  ControlLook look;  ///< font, background brush of `colours.background`, pointer
};

/// Left-aligned one-line static text that takes no focus, in its own colours; the base of the
/// plain and the clickable label.
class StaticText : public ChildControl {
 public:
  void SetText(const std::wstring& text) const;

 protected:
  bool CreateText(const LabelCreateArgs& args, DWORD extraStyle);

 private:
  bool OnReflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  StaticColours colours_;
};

/// A label that only shows its text.
class Label final : public StaticText {
 public:
  bool Create(const LabelCreateArgs& args) { return CreateText(args, 0); }
};

struct ButtonCreateArgs {
  HWND parent = nullptr;
  PixelRect rect;
  int id = 0;
  std::wstring text;
  ControlLook look;  ///< font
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

 private:
  HWND hwnd_ = nullptr;
};

}  // namespace dca::win
