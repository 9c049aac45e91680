#pragma once

#include <windows.h>

#include <functional>

#include "ui/win/Controls.hpp"

namespace dca::win {

/// A label that acts as a link: the look's pointer over it, and onClick called on a click, that
/// is the left button pressed and released again, both over the visible part of its box. A double
/// click is one click.
class LinkLabel final : public StaticText {
 public:
  LinkLabel() = default;
  ~LinkLabel() override;

  bool Create(const LabelCreateArgs& args);

  std::function<void()> onClick;

 private:
  static LRESULT CALLBACK ClickProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR self);

  bool subclassed_ = false;
  bool pressed_ = false;
};

}  // namespace dca::win
