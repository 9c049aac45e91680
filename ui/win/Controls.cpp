#include "ui/win/Controls.hpp"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "platform/win/WinHandles.hpp"

namespace dca::win {
namespace {

constexpr const wchar_t* kWrapperProperty = L"dca.ChildControl";
constexpr const wchar_t* kPanelClass = L"DcaPanel";

constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;

HINSTANCE InstanceOf(HWND window) {
  return reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
}

ChildControl* WrapperOf(HWND window) {
  return window != nullptr ? static_cast<ChildControl*>(GetPropW(window, kWrapperProperty))
                           : nullptr;
}

// The child that a parent's notification is about.
HWND ChildOfNotification(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
      return reinterpret_cast<HWND>(lParam);
    case WM_DRAWITEM:
      return reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
    case WM_SETCURSOR:
      return reinterpret_cast<HWND>(wParam);
    default:
      return nullptr;
  }
}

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

bool RegisterPanelClass(HINSTANCE instance, WNDPROC windowProc) {
  WNDCLASSEXW windowClass{};
  if (GetClassInfoExW(instance, kPanelClass, &windowClass) != FALSE) {
    return true;
  }
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kPanelClass;
  return RegisterClassExW(&windowClass) != 0;
}

}  // namespace

ChildControl::~ChildControl() {
  if (hwnd_ != nullptr && IsWindow(hwnd_) != FALSE && WrapperOf(hwnd_) == this) {
    RemovePropW(hwnd_, kWrapperProperty);
  }
}

void ChildControl::Place(const PixelRect& rect) const {
  SetWindowPos(hwnd_, nullptr, rect.left, rect.top, rect.width, rect.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void ChildControl::SetFont(HFONT font) const {
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

bool ChildControl::ReflectNotification(UINT message, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result) {
  ChildControl* wrapper = WrapperOf(ChildOfNotification(message, wParam, lParam));
  return wrapper != nullptr && wrapper->OnReflected(message, wParam, lParam, result);
}

bool ChildControl::CreateChild(HWND parent, const wchar_t* className, const std::wstring& text,
                               DWORD style, const PixelRect& rect, int id) {
  hwnd_ = CreateWindowExW(0, className, text.c_str(), style, rect.left, rect.top, rect.width,
                          rect.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          InstanceOf(parent), nullptr);
  return hwnd_ != nullptr && SetPropW(hwnd_, kWrapperProperty, this) != FALSE;
}

bool ChildControl::OnReflected(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                               LRESULT& /*result*/) {
  return false;
}

// Panel

bool Panel::Create(const PanelCreateArgs& args) {
  background_ = args.background;
  return RegisterPanelClass(InstanceOf(args.parent), &Panel::WindowProc) &&
         CreateChild(args.parent, kPanelClass, L"", kChildStyle | WS_CLIPCHILDREN, args.rect,
                     args.id);
}

LRESULT CALLBACK Panel::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (ReflectNotification(message, wParam, lParam, result)) {
    return result;
  }
  if (message == WM_ERASEBKGND) {
    const auto* panel = static_cast<const Panel*>(WrapperOf(window));
    RECT client{};
    GetClientRect(window, &client);
    FillRect(reinterpret_cast<HDC>(wParam), &client,
             panel != nullptr ? panel->background_ : GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// ImageBox

bool ImageBox::Create(const ImageCreateArgs& args) {
  colour_ = args.colour;
  mask_ = args.mask;
  background_ = args.background;
  return CreateChild(args.parent, L"STATIC", L"", kChildStyle | SS_OWNERDRAW, args.rect, args.id);
}

bool ImageBox::OnReflected(UINT message, WPARAM /*wParam*/, LPARAM lParam, LRESULT& result) {
  if (message != WM_DRAWITEM) {
    return false;
  }
  Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
  result = TRUE;
  return true;
}

void ImageBox::Draw(const DRAWITEMSTRUCT& item) const {
  const RECT& box = item.rcItem;
  FillRect(item.hDC, &box, background_);
  BITMAP size{};
  if (colour_ == nullptr || mask_ == nullptr || GetObjectW(colour_, sizeof(size), &size) == 0) {
    return;
  }
  const DeviceContext source(CreateCompatibleDC(item.hDC));
  if (source == nullptr) {
    return;
  }
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  // Icon-style masking: AND with the mask keeps the background where it is 1, then OR adds the
  // picture, which is black there. Monochrome sources map 1 to the background colour (white).
  SetStretchBltMode(item.hDC, COLORONCOLOR);
  SetTextColor(item.hDC, RGB(0, 0, 0));
  SetBkColor(item.hDC, RGB(0xFF, 0xFF, 0xFF));
  {
    const ScopedSelect select(source.get(), mask_);
    StretchBlt(item.hDC, box.left, box.top, width, height, source.get(), 0, 0, size.bmWidth,
               size.bmHeight, SRCAND);
  }
  const ScopedSelect select(source.get(), colour_);
  StretchBlt(item.hDC, box.left, box.top, width, height, source.get(), 0, 0, size.bmWidth,
             size.bmHeight, SRCPAINT);
}

// Label

Label::~Label() {
  if (clickable_ && Handle() != nullptr && IsWindow(Handle()) != FALSE) {
    RemoveWindowSubclass(Handle(), &Label::ClickProc, 0);
  }
}

bool Label::Create(const LabelCreateArgs& args) {
  colours_ = args.colours;
  cursor_ = args.cursor;
  clickable_ = args.clickable;
  // One line, cut at the box's edge rather than wrapped out of sight; no access-key markers.
  DWORD style = kChildStyle | SS_LEFTNOWORDWRAP | SS_NOPREFIX;
  if (args.clickable) {
    // Without it a static control lets the mouse through to its parent.
    style |= SS_NOTIFY;
  }
  if (!CreateChild(args.parent, L"STATIC", args.text, style, args.rect, args.id)) {
    return false;
  }
  // The static control reports a click when the button goes down; the label waits for it to
  // come up again.
  if (args.clickable && SetWindowSubclass(Handle(), &Label::ClickProc, 0,
                                          reinterpret_cast<DWORD_PTR>(this)) == FALSE) {
    return false;
  }
  SetFont(args.font);
  return true;
}

LRESULT CALLBACK Label::ClickProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR /*id*/, DWORD_PTR self) {
  auto* label = reinterpret_cast<Label*>(self);
  switch (message) {
    case WM_LBUTTONDOWN:
      label->pressed_ = true;
      SetCapture(window);
      return 0;
    // A double click is one click: its second press starts nothing.
    case WM_LBUTTONDBLCLK:
      return 0;
    case WM_LBUTTONUP: {
      const bool click =
          label->pressed_ && IsVisibleAt(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      label->pressed_ = false;
      if (GetCapture() == window) {
        ReleaseCapture();
      }
      if (click && label->onClick) {
        label->onClick();
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      label->pressed_ = false;
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, &Label::ClickProc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

void Label::SetText(const std::wstring& text) const {
  SetWindowTextW(Handle(), text.c_str());
}

bool Label::OnReflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_CTLCOLORSTATIC: {
      const auto dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, colours_.text.value_or(GetSysColor(COLOR_BTNTEXT)));
      SetBkColor(dc, colours_.background.value_or(GetSysColor(COLOR_BTNFACE)));
      SetBkMode(dc, OPAQUE);
      const HBRUSH brush = colours_.background.has_value() ? colours_.backgroundBrush
                                                           : GetSysColorBrush(COLOR_BTNFACE);
      result = reinterpret_cast<LRESULT>(brush);
      return true;
    }
    case WM_SETCURSOR:
      if (cursor_ != nullptr && LOWORD(lParam) == HTCLIENT) {
        SetCursor(cursor_);
        result = TRUE;
        return true;
      }
      return false;
    default:
      return false;
  }
}

// ScrollBar

bool ScrollBar::Create(const ScrollBarCreateArgs& args) {
  if (!CreateChild(args.parent, L"SCROLLBAR", L"", kChildStyle | WS_TABSTOP | SBS_HORZ, args.rect,
                   args.id)) {
    return false;
  }
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_POS;
  if (GetScrollInfo(Handle(), SB_CTL, &info) != FALSE) {
    minimum_ = info.nMin;
    maximum_ = info.nMax;
    value_ = info.nPos;
  }
  return true;
}

void ScrollBar::SetMinimum(int minimum) {
  minimum_ = minimum;
  maximum_ = std::max(maximum_, minimum_);
  value_ = std::clamp(value_, minimum_, maximum_);
  SendRange();
}

void ScrollBar::SetMaximum(int maximum) {
  maximum_ = maximum;
  minimum_ = std::min(minimum_, maximum_);
  value_ = std::clamp(value_, minimum_, maximum_);
  SendRange();
}

void ScrollBar::SetValue(int value) {
  value_ = std::clamp(value, minimum_, maximum_);
  ShowThumbAt(value_);
}

void ScrollBar::SendRange() const {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_POS;
  info.nMin = minimum_;
  info.nMax = maximum_;
  info.nPos = value_;
  SetScrollInfo(Handle(), SB_CTL, &info, TRUE);
}

void ScrollBar::ShowThumbAt(int position) const {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_POS;
  info.nPos = position;
  SetScrollInfo(Handle(), SB_CTL, &info, TRUE);
}

void ScrollBar::Commit(int value) {
  const int clamped = std::clamp(value, minimum_, maximum_);
  ShowThumbAt(clamped);
  if (clamped == value_) {
    return;
  }
  value_ = clamped;
  if (onValueChanged) {
    onValueChanged();
  }
}

bool ScrollBar::OnReflected(UINT message, WPARAM wParam, LPARAM /*lParam*/, LRESULT& result) {
  if (message != WM_HSCROLL) {
    return false;
  }
  // Thumb positions travel in 16 bits; the value range here is far inside them.
  const int thumb = static_cast<short>(HIWORD(wParam));
  switch (LOWORD(wParam)) {
    case SB_LINELEFT:
    case SB_PAGELEFT:
      Commit(value_ - 1);
      break;
    case SB_LINERIGHT:
    case SB_PAGERIGHT:
      Commit(value_ + 1);
      break;
    case SB_LEFT:
      Commit(minimum_);
      break;
    case SB_RIGHT:
      Commit(maximum_);
      break;
    case SB_THUMBTRACK:
      ShowThumbAt(std::clamp(thumb, minimum_, maximum_));
      break;
    case SB_THUMBPOSITION:
      Commit(thumb);
      break;
    case SB_ENDSCROLL:
      // A drag that ended without a position puts the thumb back on the value.
      ShowThumbAt(value_);
      break;
    default:
      break;
  }
  result = 0;
  return true;
}

// Button

bool Button::Create(const ButtonCreateArgs& args) {
  if (!CreateChild(args.parent, L"BUTTON", args.text,
                   kChildStyle | WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER, args.rect,
                   args.id)) {
    return false;
  }
  SetFont(args.font);
  return true;
}

bool Button::OnReflected(UINT message, WPARAM wParam, LPARAM /*lParam*/, LRESULT& result) {
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED || !onClick) {
    return false;
  }
  onClick();
  result = 0;
  return true;
}

// Tooltip

Tooltip::~Tooltip() {
  if (hwnd_ != nullptr && IsWindow(hwnd_) != FALSE) {
    DestroyWindow(hwnd_);
  }
}

bool Tooltip::Create(HWND owner) {
  hwnd_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                          WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, InstanceOf(owner), nullptr);
  return hwnd_ != nullptr;
}

bool Tooltip::AddTool(HWND tool, const std::wstring& text) const {
  TTTOOLINFOW info{};
  info.cbSize = sizeof(info);
  // The tooltip watches the tool's own mouse messages, so only its visible part counts.
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = GetParent(tool);
  info.uId = reinterpret_cast<UINT_PTR>(tool);
  info.lpszText = const_cast<wchar_t*>(text.c_str());
  return SendMessageW(hwnd_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != FALSE;
}

}  // namespace dca::win
