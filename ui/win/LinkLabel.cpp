#include "ui/win/LinkLabel.hpp"

#include <commctrl.h>
#include <windowsx.h>

namespace dca::win {
namespace {

// Whether `point` (client coordinates of `window`) lies in the part of the window that its
// parents leave visible.
bool IsVisibleAt(HWND window, POINT point) {
  RECT client{};
  GetClientRect(window, &client);
  if (PtInRect(&client, point) == FALSE) {
    return false;
  }
  for (HWND child = window, parent = GetParent(window);
       parent != nullptr && (GetWindowLongPtrW(child, GWL_STYLE) & WS_CHILD) != 0;
       child = parent, parent = GetParent(parent)) {
    MapWindowPoints(child, parent, &point, 1);
    GetClientRect(parent, &client);
    if (PtInRect(&client, point) == FALSE) {
      return false;
    }
  }
  return true;
}

}  // namespace

LinkLabel::~LinkLabel() {
  if (subclassed_ && Handle() != nullptr && IsWindow(Handle()) != FALSE) {
    RemoveWindowSubclass(Handle(), &LinkLabel::ClickProc, 0);
  }
}

bool LinkLabel::Create(const LabelCreateArgs& args) {
  // Without SS_NOTIFY a static control lets the mouse through to its parent.
  if (!CreateText(args, SS_NOTIFY)) {
    return false;
  }
  // The static control reports a click when the button goes down; the link waits for it to come
  // up again.
  subclassed_ = SetWindowSubclass(Handle(), &LinkLabel::ClickProc, 0,
                                  reinterpret_cast<DWORD_PTR>(this)) != FALSE;
  return subclassed_;
}

LRESULT CALLBACK LinkLabel::ClickProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR /*id*/, DWORD_PTR self) {
  auto* link = reinterpret_cast<LinkLabel*>(self);
  switch (message) {
    case WM_LBUTTONDOWN:
      link->pressed_ = true;
      SetCapture(window);
      return 0;
    // A double click is one click: its second press starts nothing.
    case WM_LBUTTONDBLCLK:
      return 0;
    case WM_LBUTTONUP: {
      const bool click =
          link->pressed_ && IsVisibleAt(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      link->pressed_ = false;
      if (GetCapture() == window) {
        ReleaseCapture();
      }
      if (click && link->onClick) {
        link->onClick();
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      link->pressed_ = false;
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, &LinkLabel::ClickProc, 0);
      link->subclassed_ = false;
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace dca::win
