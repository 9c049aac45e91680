#pragma once

#include <windows.h>

#include <functional>

#include "ui/win/ChildControl.hpp"

namespace dca::win {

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

}  // namespace dca::win
