/*
 * Runs the adjuster's main window on Win32: it builds the controls from the layout table, passes
 * user actions and display changes to the controller, and carries out what the controller asks of
 * the view. Create must succeed before Show or the slider and label methods are used, because it
 * makes the controls they reach and ends with the controller's load handling. Messages enter
 * through WindowProc, which finds the object from the window handle; child notifications are then
 * offered to the controls' wrappers before the window handles the rest. The loaded_ and unloaded_
 * flags pair the load with at most one unload, whichever way the window ends.
 */
#include "ui/win/AdjusterWindow.hpp"

#include <string>
#include <utility>

#include "app/Dispatch.hpp"
#include "platform/win/WideText.hpp"
#include "ui/win/LinkLabel.hpp"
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
// Used both to create the window and to compute its frame; the two must agree or the client area
// gets the wrong size.
constexpr DWORD kWindowExStyle = 0;

std::size_t SlotOf(Id id) {
  return static_cast<std::size_t>(id);
}

COLORREF ColorRefOf(layout::Rgb colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

// A colour the table does not name keeps the default that StaticColours gives it.
StaticColours ColoursOf(const Control& control) {
  StaticColours colours;
  if (control.textColour) {
    colours.text = ColorRefOf(*control.textColour);
  }
  if (control.background) {
    colours.background = ColorRefOf(*control.background);
  }
  return colours;
}

// A wrapper of type T made with `args`; nullptr when its window could not be made.
template <class T, class Args>
std::unique_ptr<T> Made(const Args& args) {
  auto control = std::make_unique<T>();
  if (!control->Create(args)) {
    return nullptr;
  }
  return control;
}

}  // namespace

AdjusterWindow::AdjusterWindow(AdjusterServices services) : controller_(*this, services) {}

AdjusterWindow::~AdjusterWindow() {
  // DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns, so Unload can still run
  // here while the members exist. After an earlier close hwnd_ is already null and nothing is
  // destroyed twice.
  if (hwnd_ != nullptr) {
    DestroyWindow(hwnd_);
  }
}

// Returns false at the first step that fails. A window made by then stays in hwnd_ for the
// destructor, and as loaded_ is still false, its destruction does not run the controller's unload.
bool AdjusterWindow::Create(HINSTANCE instance) {
  instance_ = instance;
  if (!RegisterWindowClass()) {
    return false;
  }
  const std::wstring title = Utf8ToWide(layout::kWindow.title);
  // The frame gets its size once the window's DPI is known.
  if (CreateWindowExW(kWindowExStyle, kWindowClass, title.c_str(), kWindowStyle, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance,
                      this) == nullptr) {
    return false;
  }
  // WM_NCCREATE has already stored hwnd_. The DPI must be known before the resources and controls
  // are made, since fonts, images and positions depend on it.
  dpi_ = GetDpiForWindow(hwnd_);
  resources_ = DpiResources::Make(instance_, dpi_);
  if (resources_ == nullptr || !CreateControls()) {
    return false;
  }
  SizeFrame();
  // The load handling may set sliders and labels through the view, so every control must exist by
  // now.
  controller_.OnWindowLoad();
  loaded_ = true;
  // Subscribed last: while displayEvents_ is null, display messages are not passed to the
  // controller, so none arrives in the middle of its load.
  displayEvents_ = std::make_unique<DisplayEventSubscriptions>(hwnd_);
  return true;
}

void AdjusterWindow::Show(int showCommand) const {
  ShowWindow(hwnd_, showCommand);
  UpdateWindow(hwnd_);
  SetFocus(lastFocus_ != nullptr ? lastFocus_ : FirstTabStop());
}

// Null for a control that is not made yet, so a parent has to come before its children in the
// creation order.
HWND AdjusterWindow::ControlHandle(Id id) const {
  const std::unique_ptr<ChildControl>& control = controls_[SlotOf(id)];
  return control != nullptr ? control->Handle() : nullptr;
}

void AdjusterWindow::SetSliderMinimum(ChannelIndex index, int minimum) {
  ChannelSlider(index).SetMinimum(minimum);
}

void AdjusterWindow::SetSliderMaximum(ChannelIndex index, int maximum) {
  ChannelSlider(index).SetMaximum(maximum);
}

void AdjusterWindow::SetSliderValue(ChannelIndex index, int value) {
  ScrollBar& slider = ChannelSlider(index);
  // The value is read back after setting and compared with the old one, not with the argument.
  // Setting 50 over 50 therefore runs no handler, while a real change runs it before this method
  // returns.
  const int before = slider.Value();
  slider.SetValue(value);
  // The scroll bar tells nobody about a value the program sets; the rule wants the handler run.
  if (slider.Value() != before && slider.onValueChanged) {
    slider.onValueChanged();
  }
}

int AdjusterWindow::SliderValue(ChannelIndex index) const {
  return ChannelSlider(index).Value();
}

void AdjusterWindow::SetChannelLabelText(ChannelIndex index, std::string_view text) {
  ChannelLabel(index).SetText(Utf8ToWide(text));
}

void AdjusterWindow::SetWindowTitle(std::string_view title) {
  SetWindowTextW(hwnd_, Utf8ToWide(title).c_str());
}

NativeWindow AdjusterWindow::Handle() const {
  return reinterpret_cast<NativeWindow>(hwnd_);
}

LRESULT CALLBACK AdjusterWindow::WindowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  // The first message that carries the pointer given to CreateWindowExW. Storing hwnd_ here lets
  // messages that arrive while that call is still running use it.
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<AdjusterWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<AdjusterWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Some messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE, when no object is attached
  // yet.
  if (self == nullptr) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  // The last message of a window. Detaching both ways keeps the destructor from using a dead
  // handle; the default handling takes the parameter because hwnd_ is already null.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return self->HandleMessage(message, wParam, lParam);
}
LRESULT AdjusterWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (ChildControl::ReflectNotification(message, wParam, lParam, result)) {
    return result;
  }
  switch (message) {
    case WM_ACTIVATE:
      // Like a dialog: give the focus back to the control that had it.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        // Only a child of this window is remembered. On reactivation the default handling gives
        // the focus to the window itself, and WM_SETFOCUS passes it on to that child.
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
      // Windows tells of its displays only through these messages, so each that may mean a
      // change (a mode change, monitors coming or going, the display waking up, an unlock that
      // may have reset the ramps) is news for the controller; after the unload nothing more is
      // sent.
      if (displayEvents_ && !unloaded_ && displayEvents_->IsDisplayNews(message, wParam, lParam)) {
        controller_.OnDisplayNews();
      }
      break;
    case WM_DPICHANGED:
      ApplyDpi(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CLOSE:
      // Runs while the window and its controls still exist. The WM_DESTROY that follows calls
      // Unload again, which then returns at once.
      Unload();
      // Reached only when ending the process returned (a test's process control).
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      // Covers a window destroyed without WM_CLOSE, as the destructor does.
      Unload();
      displayEvents_.reset();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

bool AdjusterWindow::RegisterWindowClass() const {
  WNDCLASSEXW windowClass{};
  // A class stays registered for the whole process, and registering the same name again would
  // fail, so a second window reuses it.
  if (GetClassInfoExW(instance_, kWindowClass, &windowClass) != FALSE) {
    return true;
  }
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &AdjusterWindow::WindowProc;
  windowClass.hInstance = instance_;
  // LR_SHARED leaves the icons to the system, so they must not be destroyed here.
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

bool AdjusterWindow::CreateControls() {
  if (!tooltip_.Create(hwnd_)) {
    return false;
  }
  for (const Id id : layout::kCreationOrder) {
    const Control& control = layout::ControlOf(id);
    const HWND parent = control.parent ? ControlHandle(*control.parent) : hwnd_;
    // Stored at once, because later entries look up their parent's handle in this slot.
    controls_[SlotOf(id)] = MakeControl(control, parent);
    if (controls_[SlotOf(id)] == nullptr) {
      return false;
    }
  }
  // Pin the z-order to the creation order whatever CreateWindowEx did with it.
  HWND above = HWND_TOP;
  std::optional<Id> siblingsOf;
  for (const Id id : layout::kCreationOrder) {
    const Control& control = layout::ControlOf(id);
    // Each control goes directly below the one before it: for siblings A, B, C the result is A on
    // top, then B, then C. A new parent starts again at the top, so siblings must stand together
    // in the creation order; a group taken up again later would land above its first part.
    if (control.parent != siblingsOf) {
      siblingsOf = control.parent;
      above = HWND_TOP;
    }
    const HWND child = ControlHandle(id);
    SetWindowPos(child, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    above = child;
  }
  for (const Control& control : layout::kControls) {
    if (!control.tooltip.empty() &&
        !tooltip_.AddTool(ControlHandle(control.id), Utf8ToWide(control.tooltip))) {
      return false;
    }
  }
  return true;
}

std::unique_ptr<ChildControl> AdjusterWindow::MakeControl(const Control& control, HWND parent) {
  const PixelRect rect = PixelsOf(control);
  const int id = ControlIdOf(control.id);
  const ControlLook look = resources_->LookOf(control);
  // Captures the action by value and the window by pointer; the controls that keep this callback
  // belong to the window.
  auto raise = [this, action = control.action] { Dispatch(controller_, action); };
  // Meaningful only for channel controls. A negative index would become a huge number here, so it
  // is used only for channel labels and scroll bars, where at() throws if it is out of range.
  const auto channel = static_cast<std::size_t>(control.index);
  std::unique_ptr<ChildControl> made;
  switch (control.kind) {
    case Kind::Panel:
      made = Made<Panel>(PanelCreateArgs{parent, rect, id, look});
      break;
    case Kind::Image:
      made = Made<ImageBox>(ImageCreateArgs{parent, rect, id, look});
      break;
    case Kind::TextLabel: {
      auto label = Made<Label>(
          LabelCreateArgs{parent, rect, id, Utf8ToWide(control.text), ColoursOf(control), look});
      if (label != nullptr && layout::IsChannelLabel(control)) {
        // A plain pointer for quick access; controls_ owns the label, and moving the unique_ptr
        // does not change its address.
        channelLabels_.at(channel) = label.get();
      }
      made = std::move(label);
      break;
    }
    case Kind::LinkLabel: {
      auto link = Made<LinkLabel>(
          LabelCreateArgs{parent, rect, id, Utf8ToWide(control.text), ColoursOf(control), look});
      if (link != nullptr) {
        link->onClick = std::move(raise);
      }
      made = std::move(link);
      break;
    }
    case Kind::ScrollBar: {
      auto slider = Made<ScrollBar>(ScrollBarCreateArgs{parent, rect, id});
      if (slider != nullptr) {
        slider->onValueChanged = std::move(raise);
        channelSliders_.at(channel) = slider.get();
      }
      made = std::move(slider);
      break;
    }
    case Kind::PushButton: {
      auto button =
          Made<Button>(ButtonCreateArgs{parent, rect, id, Utf8ToWide(control.text), look});
      if (button != nullptr) {
        button->onClick = std::move(raise);
      }
      made = std::move(button);
      break;
    }
  }
  return made;
}

void AdjusterWindow::SizeFrame() const {
  const int dpi = static_cast<int>(dpi_);
  RECT frame{0, 0, layout::TwipsToPixels(layout::kWindow.clientWidth, dpi),
             layout::TwipsToPixels(layout::kWindow.clientHeight, dpi)};
  // Grows the client rectangle outwards, so left and top turn negative. With 8-pixel borders and a
  // 31-pixel top, a 400 by 300 client area becomes (-8, -31, 408, 308), a window of 416 by 339.
  AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, kWindowExStyle, dpi_);
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void AdjusterWindow::ApplyDpi(UINT dpi, const RECT& suggested) {
  dpi_ = dpi;
  // When the new set cannot be made the controls keep the old one, at its old sizes.
  if (std::unique_ptr<DpiResources> fresh = DpiResources::Make(instance_, dpi)) {
    // The controls draw with the old set until each holds the new one.
    const std::unique_ptr<DpiResources> old = std::exchange(resources_, std::move(fresh));
    for (const Control& control : layout::kControls) {
      if (ChildControl* child = controls_[SlotOf(control.id)].get()) {
        child->SetLook(resources_->LookOf(control));
      }
    }
  }
  // Positions come from dpi_ alone, so they are updated even when the old resources stay in use.
  for (const Control& control : layout::kControls) {
    if (const ChildControl* child = controls_[SlotOf(control.id)].get()) {
      child->Place(PixelsOf(control));
    }
  }
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void AdjusterWindow::Unload() {
  // A window that failed to load is only destroyed: the program's failed start keeps its own exit
  // code.
  if (!loaded_ || unloaded_) {
    return;
  }
  // Set before the controller is called, so a close or destroy message that arrives during its
  // unload does not start a second one.
  unloaded_ = true;
  displayEvents_.reset();
  controller_.OnWindowUnload();
}

// Valid only after CreateControls has succeeded: until then the pointer is null. An index outside
// the array throws.
ScrollBar& AdjusterWindow::ChannelSlider(ChannelIndex index) const {
  return *channelSliders_.at(static_cast<std::size_t>(index));
}

StaticText& AdjusterWindow::ChannelLabel(ChannelIndex index) const {
  return *channelLabels_.at(static_cast<std::size_t>(index));
}

// Converts each table measure at the current DPI: 1500 twips are 100 pixels at 96 DPI and 150 at
// 144.
PixelRect AdjusterWindow::PixelsOf(const Control& control) const {
  const int dpi = static_cast<int>(dpi_);
  return {layout::TwipsToPixels(control.left, dpi), layout::TwipsToPixels(control.top, dpi),
          layout::TwipsToPixels(control.width, dpi), layout::TwipsToPixels(control.height, dpi)};
}

// Falls back to the window itself when the table has no tab stops.
HWND AdjusterWindow::FirstTabStop() const {
  return layout::kTabOrder.empty() ? hwnd_ : ControlHandle(layout::kTabOrder.front());
}

}  // namespace dca::win
