/*
 * Ties a native child window to its C++ wrapper through a window property that CreateChild sets.
 * Windows sends a control's notifications to its parent; the parent's handler passes them to
 * ReflectNotification, which finds the child concerned, reads its wrapper and lets OnReflected
 * decide. A false result leaves the message to the parent.
 */
#include "ui/win/ChildControl.hpp"

namespace dca::win {
namespace {

constexpr const wchar_t* kWrapperProperty = L"dca.ChildControl";

// The child that a parent's notification is about.
HWND ChildOfNotification(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
      // Null for a menu or accelerator command and for a window's own scroll bar; no wrapper is
      // found then.
      return reinterpret_cast<HWND>(lParam);
    case WM_DRAWITEM:
      return reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
    case WM_SETCURSOR:
      return reinterpret_cast<HWND>(wParam);
    default:
      return nullptr;
  }
}

}  // namespace

HINSTANCE InstanceOf(HWND window) {
  return reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
}

ChildControl::~ChildControl() {
  // The parent may already have taken the native window with it, and the handle may since name
  // another window, so the property is removed only where it still leads to this wrapper.
  if (hwnd_ != nullptr && IsWindow(hwnd_) != FALSE && WrapperOf(hwnd_) == this) {
    RemovePropW(hwnd_, kWrapperProperty);
  }
}

void ChildControl::Place(const PixelRect& rect) const {
  SetWindowPos(hwnd_, nullptr, rect.left, rect.top, rect.width, rect.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void ChildControl::SetLook(const ControlLook& look) {
  look_ = look;
  // A look without a font leaves the window's earlier font in place.
  if (look_.font != nullptr) {
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(look_.font), TRUE);
  }
  InvalidateRect(hwnd_, nullptr, TRUE);
}

bool ChildControl::ReflectNotification(UINT message, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result) {
  ChildControl* wrapper = WrapperOf(ChildOfNotification(message, wParam, lParam));
  return wrapper != nullptr && wrapper->OnReflected(message, wParam, lParam, result);
}

bool ChildControl::CreateChild(HWND parent, const wchar_t* className, const std::wstring& text,
                               DWORD style, const PixelRect& rect, int id,
                               const ControlLook& look) {
  look_ = look;
  hwnd_ = CreateWindowExW(0, className, text.c_str(), style, rect.left, rect.top, rect.width,
                          rect.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          InstanceOf(parent), nullptr);
  // Notifications sent while the window is being created find no property yet and are not
  // reflected.
  if (hwnd_ == nullptr || SetPropW(hwnd_, kWrapperProperty, this) == FALSE) {
    return false;
  }
  if (look_.font != nullptr) {
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(look_.font), TRUE);
  }
  return true;
}

ChildControl* ChildControl::WrapperOf(HWND window) {
  return window != nullptr ? static_cast<ChildControl*>(GetPropW(window, kWrapperProperty))
                           : nullptr;
}

bool ChildControl::OnReflected(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                               LRESULT& /*result*/) {
  return false;
}

}  // namespace dca::win
