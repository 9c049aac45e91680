/*
 * Wraps native child windows in small classes; only the panel registers a window class, the rest
 * use system ones. A system control asks its parent how to look and tells it what happened; the
 * parent passes this back through ReflectNotification, and OnReflected answers with the stored
 * look and colours or runs a handler. A panel is itself a parent, so its window procedure reflects
 * too. The tooltip stands outside this scheme: it owns its own window and receives nothing
 * reflected.
 */
#include "ui/win/Controls.hpp"

#include <commctrl.h>

#include "platform/win/WinHandles.hpp"

namespace dca::win {
namespace {

constexpr const wchar_t* kPanelClass = L"DcaPanel";

// A class is registered once per module, so a second panel finds it and succeeds at once. The
// window procedure comes in as a parameter because it is a private member that only Panel can
// name. The class has no background brush; erasing is left to the WM_ERASEBKGND branch.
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

// Panel

bool Panel::Create(const PanelCreateArgs& args) {
  // The class must exist before the window can be created, hence the order of the two calls.
  // WS_CLIPCHILDREN keeps the background fill from painting over the controls inside the panel.
  return RegisterPanelClass(InstanceOf(args.parent), &Panel::WindowProc) &&
         CreateChild(args.parent, kPanelClass, L"", kChildStyle | WS_CLIPCHILDREN, args.rect,
                     args.id, args.look);
}

LRESULT CALLBACK Panel::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Controls inside a panel notify the panel, not the frame. Without this step their colours,
  // owner drawing and clicks would end in DefWindowProcW.
  if (ReflectNotification(message, wParam, lParam, result)) {
    return result;
  }
  if (message == WM_ERASEBKGND) {
    // The wrapper is attached once the window exists, so an earlier erase finds none and takes the
    // dialog face colour. The cast holds because windows of this class are created by Panel alone.
    const auto* panel = static_cast<const Panel*>(WrapperOf(window));
    const HBRUSH background = panel != nullptr ? panel->Look().background : nullptr;
    RECT client{};
    GetClientRect(window, &client);
    FillRect(reinterpret_cast<HDC>(wParam), &client,
             background != nullptr ? background : GetSysColorBrush(COLOR_BTNFACE));
    // Nonzero says the background is done, so the system does not ask for it again at the next
    // paint.
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// ImageBox

bool ImageBox::Create(const ImageCreateArgs& args) {
  // SS_OWNERDRAW makes the static control send WM_DRAWITEM to its parent instead of drawing
  // itself; reflected, that message ends in Draw.
  return CreateChild(args.parent, L"STATIC", L"", kChildStyle | SS_OWNERDRAW, args.rect, args.id,
                     args.look);
}

bool ImageBox::OnReflected(UINT message, WPARAM /*wParam*/, LPARAM lParam, LRESULT& result) {
  if (message != WM_DRAWITEM) {
    return false;
  }
  Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
  result = TRUE;
  return true;
}

// Fills the background, then cuts out and adds the picture. With a background of F0F0F0, a mask
// bit of 1 becomes FFFFFF: AND leaves F0F0F0, and OR with the picture's black changes nothing. A
// mask bit of 0 becomes 000000: AND gives black, and OR puts a picture pixel of 3366CC there
// unchanged.
void ImageBox::Draw(const DRAWITEMSTRUCT& item) const {
  const RECT& box = item.rcItem;
  FillRect(item.hDC, &box, Look().background);
  const HBITMAP colour = Look().picture;
  const HBITMAP mask = Look().pictureMask;
  BITMAP size{};
  // The background is already filled, so a missing picture or mask leaves a plain box.
  if (colour == nullptr || mask == nullptr || GetObjectW(colour, sizeof(size), &size) == 0) {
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
    const ScopedSelect select(source.get(), mask);
    // The mask is read with the picture's measurements, so both bitmaps must have the same size.
    StretchBlt(item.hDC, box.left, box.top, width, height, source.get(), 0, 0, size.bmWidth,
               size.bmHeight, SRCAND);
  }
  const ScopedSelect select(source.get(), colour);
  StretchBlt(item.hDC, box.left, box.top, width, height, source.get(), 0, 0, size.bmWidth,
             size.bmHeight, SRCPAINT);
}

// StaticText

bool StaticText::CreateText(const LabelCreateArgs& args, DWORD extraStyle) {
  // Stored before the window exists, so that the first colour request to be reflected finds them.
  colours_ = args.colours;
  // One line, cut at the box's edge rather than wrapped out of sight; no access-key markers.
  return CreateChild(args.parent, L"STATIC", args.text,
                     kChildStyle | SS_LEFTNOWORDWRAP | SS_NOPREFIX | extraStyle, args.rect, args.id,
                     args.look);
}

void StaticText::SetText(const std::wstring& text) const {
  SetWindowTextW(Handle(), text.c_str());
}

bool StaticText::OnReflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    // The control fills its box with the returned brush and draws its text on the background
    // colour set here, so the two must agree. With a background given, the look's brush has to be
    // of that colour; without one, both are the dialog face.
    case WM_CTLCOLORSTATIC: {
      const auto dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, colours_.text.value_or(GetSysColor(COLOR_BTNTEXT)));
      SetBkColor(dc, colours_.background.value_or(GetSysColor(COLOR_BTNFACE)));
      SetBkMode(dc, OPAQUE);
      const HBRUSH brush =
          colours_.background.has_value() ? Look().background : GetSysColorBrush(COLOR_BTNFACE);
      result = reinterpret_cast<LRESULT>(brush);
      return true;
    }
    case WM_SETCURSOR:
      // Answering TRUE stops the default handling, which would otherwise put another cursor back.
      // Borders and controls without a pointer are left to it.
      if (Look().pointer != nullptr && LOWORD(lParam) == HTCLIENT) {
        SetCursor(Look().pointer);
        result = TRUE;
        return true;
      }
      return false;
    default:
      return false;
  }
}

// Button

bool Button::Create(const ButtonCreateArgs& args) {
  return CreateChild(args.parent, L"BUTTON", args.text,
                     kChildStyle | WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER, args.rect,
                     args.id, args.look);
}

bool Button::OnReflected(UINT message, WPARAM wParam, LPARAM /*lParam*/, LRESULT& result) {
  // An empty handler counts as not handled, since calling an empty std::function throws.
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED || !onClick) {
    return false;
  }
  onClick();
  result = 0;
  return true;
}

// Tooltip

Tooltip::~Tooltip() {
  // The system destroys an owned window along with its owner, so the tooltip may be gone before
  // this runs.
  if (hwnd_ != nullptr && IsWindow(hwnd_) != FALSE) {
    DestroyWindow(hwnd_);
  }
}

bool Tooltip::Create(HWND owner) {
  // TTS_ALWAYSTIP shows tips while the owner is inactive too, and TTS_NOPREFIX keeps ampersands in
  // the text.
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
  // With TTF_IDISHWND the tool's id is its window handle, and `hwnd` is the parent that receives
  // the tooltip's notifications.
  info.uId = reinterpret_cast<UINT_PTR>(tool);
  info.lpszText = const_cast<wchar_t*>(text.c_str());
  return SendMessageW(hwnd_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != FALSE;
}

}  // namespace dca::win
