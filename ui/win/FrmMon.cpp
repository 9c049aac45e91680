/*
 * Runs the main window: it builds the controls from the layout table, turns their events into
 * controller calls and carries out what the controller asks of the view. Create must go in order:
 * class and images, window, DPI, fonts and brushes, controls, handlers, and only then the
 * controller's load step. From then on WindowProc finds the object through the window's user data,
 * and HandleMessage offers each message to the child wrappers before handling it itself. The
 * `loaded_` and `unloaded_` flags make the unload step run at most once, and only after a complete
 * load.
 */
#include "ui/win/FrmMon.hpp"

#include <algorithm>
#include <climits>
#include <string>

#include "platform/win/WideText.hpp"
#include "ui/win/Resources.h"

namespace dca::win {
namespace {

using layout::Control;
using layout::Id;
using layout::Kind;

constexpr const wchar_t* kWindowClass = L"DcaFrmMon";
// A fixed frame: the layout does not follow the window's size.
constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = 0;

// Clear of IDOK and IDCANCEL, so that no button acts as the default or the cancel button.
int ControlIdOf(Id id) {
  return 100 + static_cast<int>(id);
}

COLORREF ColorRefOf(layout::Rgb colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

// Counts the steps up to the frame: 0 for a control directly on it, 1 for one inside a panel. The
// table's parent links must not form a circle, or this would not end.
int DepthOf(const Control& control) {
  int depth = 0;
  for (std::optional<Id> parent = control.parent; parent;
       parent = layout::ControlOf(*parent).parent) {
    ++depth;
  }
  return depth;
}

// Parents before their children; among siblings by tab index, those without one last. Creation
// order is the siblings' z-order, and so their tab order and which one is drawn on top.
std::vector<const Control*> CreationOrder() {
  std::vector<const Control*> order;
  for (const Control& control : layout::kControls) {
    order.push_back(&control);
  }
  // Tab indexes 4, none and 2 at depth 0 and 0 at depth 1 come out as 2, 4, none, then the nested
  // 0. The stable sort leaves equal entries in table order.
  std::stable_sort(order.begin(), order.end(), [](const Control* a, const Control* b) {
    const int depthA = DepthOf(*a);
    const int depthB = DepthOf(*b);
    if (depthA != depthB) {
      return depthA < depthB;
    }
    return a->tabIndex.value_or(INT_MAX) < b->tabIndex.value_or(INT_MAX);
  });
  return order;
}

bool TakesFocus(Kind kind) {
  return kind == Kind::ScrollBar || kind == Kind::PushButton;
}

}  // namespace

FrmMon::FrmMon(AdjusterServices services) : controller_(*this, services) {}

// Destroying the window sends WM_DESTROY and WM_NCDESTROY back into this object. That has to
// happen in the destructor's body, while the controller and the controls are still alive.
FrmMon::~FrmMon() {
  if (hwnd_ != nullptr) {
    DestroyWindow(hwnd_);
  }
}

bool FrmMon::Create(HINSTANCE instance) {
  instance_ = instance;
  // After any failure here the window may already exist; the destructor removes it, and since
  // `loaded_` is still false the controller's unload step is skipped.
  if (!RegisterWindowClass() || !LoadImages()) {
    return false;
  }
  const std::wstring title = Utf8ToWide(layout::kWindow.title);
  // The frame gets its size once the window's DPI is known.
  if (CreateWindowExW(kWindowExStyle, kWindowClass, title.c_str(), kWindowStyle, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance,
                      this) == nullptr) {
    return false;
  }
  // WindowProc has set `hwnd_` during WM_NCCREATE, before CreateWindowExW returned. Fonts and
  // control positions below depend on this DPI.
  dpi_ = GetDpiForWindow(hwnd_);
  if (!MakeFonts() || !MakeBrushes() || !CreateControls()) {
    return false;
  }
  ConnectEvents();
  SizeFrame();
  // The controller may read and set controls while loading, so they all have to exist by now.
  controller_.OnWindowLoad();
  loaded_ = true;
  // Subscribed last, so display events are not passed to the controller before it has loaded.
  displayEvents_ = std::make_unique<DisplayEventSubscriptions>(hwnd_);
  return true;
}

void FrmMon::Show(int showCommand) const {
  ShowWindow(hwnd_, showCommand);
  // Paints at once instead of waiting for the message loop.
  UpdateWindow(hwnd_);
  SetFocus(lastFocus_ != nullptr ? lastFocus_ : FirstTabStop());
}

HWND FrmMon::ControlHandle(Id id) const {
  return ChildOf(id).Handle();
}

void FrmMon::SetSliderMinimum(ChannelIndex index, int minimum) {
  SliderAt(index).SetMinimum(minimum);
}

void FrmMon::SetSliderMaximum(ChannelIndex index, int maximum) {
  SliderAt(index).SetMaximum(maximum);
}

void FrmMon::SetSliderValue(ChannelIndex index, int value) {
  ScrollBar& slider = SliderAt(index);
  const int before = slider.Value();
  slider.SetValue(value);
  // The scroll bar tells nobody about a value the program sets; the rule wants the handler run.
  if (slider.Value() != before) {
    controller_.OnSliderChanged(index);
  }
}

int FrmMon::SliderValue(ChannelIndex index) const {
  return SliderAt(index).Value();
}

void FrmMon::SetChannelLabelText(ChannelIndex index, std::string_view text) {
  LabelOf(layout::ChannelLabelOf(index)).SetText(Utf8ToWide(text));
}

void FrmMon::SetWindowTitle(std::string_view title) {
  SetWindowTextW(hwnd_, Utf8ToWide(title).c_str());
}

NativeWindow FrmMon::Handle() const {
  return reinterpret_cast<NativeWindow>(hwnd_);
}

// Ties the window to its object: CreateWindowExW passes the object's pointer along, and
// WM_NCCREATE stores it in the window's user data. Messages that come before that, or after the
// pointer is cleared, get the default handling.
LRESULT CALLBACK FrmMon::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<FrmMon*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<FrmMon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  // The last message a window gets. Clearing `hwnd_` keeps the destructor from destroying the
  // window a second time.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT FrmMon::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Child notifications come first; one that no wrapper handles goes on to the switch and the
  // default handling.
  if (ChildControl::ReflectNotification(message, wParam, lParam, result)) {
    return result;
  }
  switch (message) {
    case WM_ACTIVATE:
      // Like a dialog: give the focus back to the control that had it.
      if (LOWORD(wParam) == WA_INACTIVE) {
        // The focus is noted on the way out only. On activation the default handling gives the
        // focus to the frame, and WM_SETFOCUS passes it on to the control noted here.
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd_, focus) != FALSE) {
          lastFocus_ = focus;
        }
      }
      break;
    case WM_SETFOCUS:
      SetFocus(lastFocus_ != nullptr ? lastFocus_ : FirstTabStop());
      return 0;
    case WM_DISPLAYCHANGE:
    case WM_POWERBROADCAST:
    case WM_WTSSESSION_CHANGE:
      // A mode change, the display waking up or an unlock may have reset the ramps; after the
      // unload nothing more is sent.
      if (displayEvents_ && !unloaded_ &&
          displayEvents_->MayHaveLostTheRamp(message, wParam, lParam)) {
        // The message still goes to the default handling afterwards; the controller is only told
        // of it.
        controller_.OnDisplayChanged();
      }
      break;
    case WM_DPICHANGED:
      // The message carries the new DPI in `wParam` and the system's proposed window rectangle in
      // `lParam`.
      ApplyDpi(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CLOSE:
      // The unload step runs while the window and its controls still exist. The WM_DESTROY that
      // follows calls it again, without effect.
      Unload();
      // Reached only when ending the process returned (a test's process control).
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      // Covers a window destroyed without WM_CLOSE, as by the destructor. The subscriptions must
      // end while the handle is still valid.
      Unload();
      displayEvents_.reset();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// A class already registered by an earlier window counts as success. The icons are shared, so the
// system frees them; the large one is required, while a missing small one is tolerated.
bool FrmMon::RegisterWindowClass() const {
  WNDCLASSEXW windowClass{};
  if (GetClassInfoExW(instance_, kWindowClass, &windowClass) != FALSE) {
    return true;
  }
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &FrmMon::WindowProc;
  windowClass.hInstance = instance_;
  windowClass.hIcon = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(DCA_IDI_WINDOW_ICON), IMAGE_ICON,
                 GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
  windowClass.hIconSm = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(DCA_IDI_WINDOW_ICON), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = kWindowClass;
  return windowClass.hIcon != nullptr && RegisterClassExW(&windowClass) != 0;
}

// These do not depend on the DPI, so they are loaded once and kept for the window's life.
bool FrmMon::LoadImages() {
  headerPicture_.reset(static_cast<HBITMAP>(
      LoadImageW(instance_, MAKEINTRESOURCEW(DCA_IDB_HEADER_PICTURE), IMAGE_BITMAP, 0, 0, 0)));
  headerPictureMask_.reset(
      static_cast<HBITMAP>(LoadImageW(instance_, MAKEINTRESOURCEW(DCA_IDB_HEADER_PICTURE_MASK),
                                      IMAGE_BITMAP, 0, 0, LR_MONOCHROME)));
  linkPointer_ = LoadCursorW(instance_, MAKEINTRESOURCEW(DCA_IDC_LINK_POINTER));
  return headerPicture_ && headerPictureMask_ && linkPointer_ != nullptr;
}

// Makes one font per distinct table entry at the current DPI. Either the whole set is replaced or,
// on failure, the old one is put back, so controls never hold a deleted font.
bool FrmMon::MakeFonts() {
  // The controls keep using the old fonts until they are handed the new ones.
  std::vector<std::pair<const layout::Font*, FontHandle>> previous = std::move(fonts_);
  // A moved-from vector has no guaranteed contents. It must be empty, or FontOf would find fonts
  // of the old DPI and skip making new ones.
  fonts_.clear();
  for (const Control& control : layout::kControls) {
    const layout::Font* font = control.font;
    if (font == nullptr || FontOf(font) != nullptr) {
      continue;
    }
    // A negative height asks for the em size (character height) rather than the cell height.
    const std::wstring face = Utf8ToWide(font->face);
    FontHandle handle(CreateFontW(-layout::TwipsToPixels(font->height, static_cast<int>(dpi_)), 0,
                                  0, 0, font->weight, FALSE, font->underline ? TRUE : FALSE, FALSE,
                                  static_cast<DWORD>(font->charset), OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                  face.c_str()));
    if (!handle) {
      fonts_ = std::move(previous);
      return false;
    }
    fonts_.emplace_back(font, std::move(handle));
  }
  // Kept alive here until ApplyDpi has given the controls their new fonts.
  retiredFonts_ = std::move(previous);
  return true;
}

// Colours do not change with the DPI, so this runs once, and ApplyDpi leaves the brushes alone.
bool FrmMon::MakeBrushes() {
  for (const Control& control : layout::kControls) {
    if (!control.background || BrushOf(*control.background) != nullptr) {
      continue;
    }
    BrushHandle brush(CreateSolidBrush(ColorRefOf(*control.background)));
    if (!brush) {
      return false;
    }
    brushes_.emplace_back(ColorRefOf(*control.background), std::move(brush));
  }
  return true;
}

bool FrmMon::CreateControls() {
  if (!tooltip_.Create(hwnd_)) {
    return false;
  }
  const std::vector<const Control*> order = CreationOrder();
  // A parent's window must exist before its children are created in it, which the order
  // guarantees.
  for (const Control* control : order) {
    if (!CreateControl(*control)) {
      return false;
    }
  }
  // Pin the z-order to the creation order whatever CreateWindowEx did with it.
  HWND above = HWND_TOP;
  std::optional<Id> siblingsOf;
  for (const Control* control : order) {
    // Each window is placed directly below the one before it, and a new parent starts again at the
    // top. Starting from nullopt fits the controls on the frame, which come first; siblings have
    // to be neighbours in `order`.
    if (control->parent != siblingsOf) {
      siblingsOf = control->parent;
      above = HWND_TOP;
    }
    const HWND child = ChildOf(control->id).Handle();
    SetWindowPos(child, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    above = child;
  }
  // Tools are registered by window handle, so this waits until all controls exist.
  for (const Control& control : layout::kControls) {
    if (!control.tooltip.empty() &&
        !tooltip_.AddTool(ChildOf(control.id).Handle(), Utf8ToWide(control.tooltip))) {
      return false;
    }
  }
  return true;
}

bool FrmMon::CreateControl(const Control& control) {
  // A nested control reads its parent's handle here, so the parent has to be created already.
  const HWND parent = control.parent ? ChildOf(*control.parent).Handle() : hwnd_;
  const PixelRect rect = PixelsOf(control);
  const int id = ControlIdOf(control.id);
  // A control without a background of its own shows its parent's.
  const HBRUSH parentBrush = [&] {
    const std::optional<layout::Rgb> colour =
        control.parent ? layout::ControlOf(*control.parent).background : std::nullopt;
    return colour ? BrushOf(*colour) : GetSysColorBrush(COLOR_BTNFACE);
  }();
  switch (control.kind) {
    case Kind::Panel:
      return picture1_.Create(
          {parent, rect, id,
           control.background ? BrushOf(*control.background) : GetSysColorBrush(COLOR_BTNFACE)});
    case Kind::Image:
      return image1_.Create(
          {parent, rect, id, headerPicture_.get(), headerPictureMask_.get(), parentBrush});
    case Kind::TextLabel:
    case Kind::LinkLabel: {
      StaticColours colours;
      if (control.textColour) {
        colours.text = ColorRefOf(*control.textColour);
      }
      if (control.background) {
        colours.background = ColorRefOf(*control.background);
        colours.backgroundBrush = BrushOf(*control.background);
      }
      const bool link = control.kind == Kind::LinkLabel;
      return LabelOf(control.id)
          .Create({parent, rect, id, Utf8ToWide(control.text), FontOf(control.font), colours,
                   control.pointer == layout::Pointer::Link ? linkPointer_ : nullptr, link});
    }
    case Kind::ScrollBar:
      return SliderAt(static_cast<ChannelIndex>(control.index)).Create({parent, rect, id});
    case Kind::PushButton:
      return ButtonOf(control.id)
          .Create({parent, rect, id, Utf8ToWide(control.text), FontOf(control.font)});
  }
  // A kind without a case makes the whole window's creation fail.
  return false;
}

void FrmMon::ConnectEvents() {
  // `c` is captured by value, since the handlers outlive the loop. They also hold `this`, so the
  // object must stay at its address.
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    SliderAt(c).onValueChanged = [this, c] { controller_.OnSliderChanged(c); };
  }
  command1_.onClick = [this] { controller_.OnRestoreClick(); };
  command2_.onClick = [this] { controller_.OnHomePageClick(); };
  label3_.onClick = [this] { controller_.OnSiteLinkClick(); };
}

// The table gives the client area, and the caption and borders are added around it. The adjusted
// left and top edges go negative, hence the subtraction: a client width of 400 with edges at -8
// and 408 makes a window 416 wide.
void FrmMon::SizeFrame() const {
  const int dpi = static_cast<int>(dpi_);
  RECT frame{0, 0, layout::TwipsToPixels(layout::kWindow.clientWidth, dpi),
             layout::TwipsToPixels(layout::kWindow.clientHeight, dpi)};
  AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, kWindowExStyle, dpi_);
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// If the new fonts cannot be made, the controls keep their old ones but still move to the new
// positions. The old fonts are released only after every control with a font has been handed its
// new one.
void FrmMon::ApplyDpi(UINT dpi, const RECT& suggested) {
  dpi_ = dpi;
  if (MakeFonts()) {
    for (const Control& control : layout::kControls) {
      if (control.font != nullptr) {
        ChildOf(control.id).SetFont(FontOf(control.font));
      }
    }
    retiredFonts_.clear();
  }
  for (const Control& control : layout::kControls) {
    ChildOf(control.id).Place(PixelsOf(control));
  }
  // The system's rectangle is used as it is, rather than a size worked out again by SizeFrame.
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void FrmMon::Unload() {
  // A window that failed to load is only destroyed: the program's failed start keeps its own exit
  // code.
  if (!loaded_ || unloaded_) {
    return;
  }
  // Set before the controller is called, so that a message arriving during its work cannot start a
  // second unload.
  unloaded_ = true;
  displayEvents_.reset();
  controller_.OnWindowUnload();
}

// Shares the lookup with the const overload. Casting the const away is valid because this overload
// is called on a non-const object.
ChildControl& FrmMon::ChildOf(Id id) {
  return const_cast<ChildControl&>(std::as_const(*this).ChildOf(id));
}

const ChildControl& FrmMon::ChildOf(Id id) const {
  switch (id) {
    case Id::Picture1:
      return picture1_;
    case Id::Image1:
      return image1_;
    case Id::Label2:
      return label2_;
    case Id::Label3:
      return label3_;
    case Id::Label1Red:
    case Id::Label1Green:
    case Id::Label1Blue:
      // The channel labels share one array, as the sliders do; the table's index picks the
      // element, and at() throws if it is out of range.
      return label1_.at(static_cast<std::size_t>(layout::ControlOf(id).index));
    case Id::Slider3Red:
    case Id::Slider3Green:
    case Id::Slider3Blue:
      return slider3_.at(static_cast<std::size_t>(layout::ControlOf(id).index));
    case Id::Command1:
      return command1_;
    case Id::Command2:
      return command2_;
  }
  return picture1_;
}

// The cast is unchecked: the id must name a label here, and a push button in ButtonOf.
Label& FrmMon::LabelOf(Id id) {
  return static_cast<Label&>(ChildOf(id));
}

Button& FrmMon::ButtonOf(Id id) {
  return static_cast<Button&>(ChildOf(id));
}

ScrollBar& FrmMon::SliderAt(ChannelIndex index) {
  return slider3_.at(static_cast<std::size_t>(index));
}

const ScrollBar& FrmMon::SliderAt(ChannelIndex index) const {
  return slider3_.at(static_cast<std::size_t>(index));
}

HFONT FrmMon::FontOf(const layout::Font* font) const {
  const auto found = std::find_if(fonts_.begin(), fonts_.end(),
                                  [font](const auto& entry) { return entry.first == font; });
  return found != fonts_.end() ? found->second.get() : nullptr;
}

HBRUSH FrmMon::BrushOf(layout::Rgb colour) const {
  // Brushes are stored under their COLORREF, so the table's colour is converted before comparing.
  const auto found = std::find_if(brushes_.begin(), brushes_.end(), [&](const auto& entry) {
    return entry.first == ColorRefOf(colour);
  });
  return found != brushes_.end() ? found->second.get() : nullptr;
}

// Positions are relative to the parent's client area. 1440 twips become 96 pixels at 96 DPI and
// 144 at 144 DPI.
PixelRect FrmMon::PixelsOf(const Control& control) const {
  const int dpi = static_cast<int>(dpi_);
  return {layout::TwipsToPixels(control.left, dpi), layout::TwipsToPixels(control.top, dpi),
          layout::TwipsToPixels(control.width, dpi), layout::TwipsToPixels(control.height, dpi)};
}

HWND FrmMon::FirstTabStop() const {
  // Creation order follows the tab index, so the first match among the frame's direct children is
  // where tabbing starts. Controls inside a panel are passed over, and without a match the frame
  // itself is the answer.
  for (const Control* control : CreationOrder()) {
    if (!control->parent && TakesFocus(control->kind)) {
      return ChildOf(control->id).Handle();
    }
  }
  return hwnd_;
}

}  // namespace dca::win
