// The shared behaviour suite's driver for the Win32 window under Wine: pointer moves, clicks and
// keys injected with SetCursorPos and SendInput as the user's hand would make them, handled by the
// program's own message loop; the ramp read back with GetDeviceGammaRamp.
#include <windows.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/Layout.hpp"
#include "platform/win/GdiGamma.hpp"
#include "platform/win/WideText.hpp"
#include "platform/win/WinMessageBox.hpp"
#include "platform/win/WinProgramFiles.hpp"
#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/support/behaviour/CountingDisplayGamma.hpp"
#include "tests/support/behaviour/WindowDriver.hpp"
#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeLog.hpp"
#include "tests/support/fakes/FakeProcess.hpp"
#include "tests/support/fakes/FakeShell.hpp"
#include "tests/ui/win/ControlWindow.hpp"
#include "tests/ui/win/MessagePump.hpp"
#include "ui/win/AdjusterWindow.hpp"

namespace dca::behaviour {
namespace {

using wintest::HookHandle;

// Long enough for Wine to hand an injected event to the window and for its handling to end.
constexpr DWORD kSettleMs = 80;

// What the drag hook looks at: the hook procedure gets no context of its own, so it reads this
// while one drag runs and only then.
struct DragWatch {
  const class WinWindowDriver* driver = nullptr;
  int slider = 0;
  // The ramp each frame compares the display with. It belongs to the caller of DragThumb and is
  // only borrowed here.
  const GammaRamp* held = nullptr;
  // Write count when the drag began; frames report the writes made since then.
  int writesBefore = 0;
  std::vector<DragFrame>* frames = nullptr;
};
// Null except during a drag, which makes the hook procedure ignore whatever it sees outside one.
DragWatch* watch = nullptr;

// Button flags act where the pointer already is, so move the pointer first; `dx` and `dy` matter
// only together with a move flag.
void SendMouse(DWORD flags, LONG dx = 0, LONG dy = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = dx;
  input.mi.dy = dy;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof(input));
}

// An absolute pointer move to screen pixel `at`, in the 0..65535 units of the virtual desktop.
void SendMouseTo(POINT at) {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // Rounds up so that the system's own rounding down lands on the same pixel. On a desktop 1000
  // pixels wide, offset 1 gives 66, which maps back to pixel 1; rounding down would give 65, which
  // maps to pixel 0. The 64-bit product keeps offsets from 32768 on from overflowing.
  const auto scale = [](int offset, int size) {
    return static_cast<LONG>((static_cast<long long>(offset) * 65536 + size - 1) / size);
  };
  // The virtual desktop can start at negative coordinates when a monitor lies left of or above the
  // primary one, hence the subtraction of its origin.
  SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK,
            scale(at.x - left, width), scale(at.y - top, height));
}

// Press and release go in with one SendInput call, so no other input can come between them.
void SendKey(WORD key, bool extended) {
  INPUT inputs[2]{};
  for (INPUT& input : inputs) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = extended ? KEYEVENTF_EXTENDEDKEY : 0;
  }
  // Added to the flags rather than assigned, so that the release of an extended key is still
  // marked as extended.
  inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
  SendInput(2, inputs, sizeof(INPUT));
}

// The second member is the extended-key flag. It tells the separate arrow, Home and End keys from
// those on the keypad, which share their scan codes.
std::pair<WORD, bool> VirtualKeyOf(Key key) {
  switch (key) {
    case Key::Left:
      return {VK_LEFT, true};
    case Key::Right:
      return {VK_RIGHT, true};
    case Key::Home:
      return {VK_HOME, true};
    case Key::End:
      return {VK_END, true};
    case Key::Tab:
      return {VK_TAB, false};
    case Key::Return:
      return {VK_RETURN, false};
    case Key::Enter:  // the keypad's Enter: VK_RETURN from the extended key
      return {VK_RETURN, true};
    case Key::Space:
      return {VK_SPACE, false};
  }
  throw std::invalid_argument("no such key");
}

// Declared ahead because DragThumb installs it, while its body needs the complete driver class.
LRESULT CALLBACK AfterEachMessage(int code, WPARAM wParam, LPARAM lParam);

// Drives one real window. Ramp files are put in place first, then Open makes the window; clicks,
// keys and most queries reach through `window_` and must come after it. Every action pumps
// messages before it returns, so queries see its result.
class WinWindowDriver final : public WindowDriver {
 public:
  WinWindowDriver() {
    RemoveRampFile();
    // Slightly dark and tinted, so that a capture cannot pass for the identity.
    if (!wintest::WriteDisplayRamp(wintest::CurveRamp(1.15, 0.97, 0.94, 0.91))) {
      throw std::runtime_error("the display refused the starting ramp");
    }
    // The baseline is what the display reports and not what was written, since the display may
    // keep a ramp in slightly different words.
    const std::optional<GammaRamp> before = wintest::ReadDisplayRamp();
    if (!before) {
      throw std::runtime_error("GetDeviceGammaRamp failed");
    }
    baseline_ = *before;
  }
  ~WinWindowDriver() override {
    boxes_.reset();
    // The window goes before the ramp file, and before the services it was given.
    window_.reset();
    RemoveRampFile();
  }

  [[nodiscard]] GammaRamp Baseline() const override { return baseline_; }
  // Whatever stood at the path, file or directory, is removed first; without bytes the program
  // then finds no ramp file at all.
  void PutRampFile(const std::optional<std::string>& bytes) override {
    RemoveRampFile();
    if (bytes && !wintest::WriteBinaryFile(RampFilePath(), *bytes)) {
      throw std::runtime_error("cannot write the ramp file");
    }
  }
  // Gives the program a path that exists but cannot be read as a file.
  void PutRampFileDirectory() override {
    RemoveRampFile();
    std::filesystem::create_directory(RampFilePath());
  }
  void Open() override {
    window_ = std::make_unique<win::AdjusterWindow>(
        AdjusterServices{counting_, shell_, messageBox_, files_, process_, programLog_});
    if (!window_->Create(GetModuleHandleW(nullptr))) {
      throw std::runtime_error("the window could not be made");
    }
    if (GetDpiForWindow(Main()) != USER_DEFAULT_SCREEN_DPI) {
      throw std::runtime_error("the behaviour suite expects the usual 96 DPI");
    }
    window_->Show(SW_SHOWNORMAL);
    // Injected keys go to the foreground window, so ours must be in front before any key is sent.
    SetForegroundWindow(Main());
    Settle(200);
    boxes_ = std::make_unique<wintest::MessageBoxCloser>();
  }

  void ClickSlider(int slider, SliderPart part) override {
    // The bar's rectangle is in screen pixels, but the thumb's edges count from the bar's left
    // end. With the bar at 100, 200 wide, arrows of 16 and the thumb at 90 to 110, the four points
    // are x = 108, 291, 153 and 247.
    const SCROLLBARINFO bar = BarInfo(slider);
    const LONG left = bar.rcScrollBar.left;
    const LONG width = bar.rcScrollBar.right - left;
    const LONG arrow = bar.dxyLineButton;
    LONG x = 0;
    switch (part) {
      case SliderPart::LeftArrow:
        x = left + arrow / 2;
        break;
      case SliderPart::RightArrow:
        x = left + width - 1 - arrow / 2;
        break;
      case SliderPart::TrackLeftOfThumb:
        x = left + (arrow + bar.xyThumbTop) / 2;
        break;
      case SliderPart::TrackRightOfThumb:
        x = left + (bar.xyThumbBottom + width - arrow) / 2;
        break;
    }
    ClickAt({x, (bar.rcScrollBar.top + bar.rcScrollBar.bottom) / 2});
  }
  void PressKey(Key key) override {
    const auto [virtualKey, extended] = VirtualKeyOf(key);
    SendKey(virtualKey, extended);
    Settle(kSettleMs);
  }
  std::vector<DragFrame> DragThumb(int slider, int steps, const GammaRamp& held) override {
    const SCROLLBARINFO bar = BarInfo(slider);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    GetScrollInfo(Handle("Slider3", slider), SB_CTL, &info);
    // Where the thumb's left edge must go for the value to be `steps` further, as the scroll
    // bar maps the thumb's travel onto the range.
    const LONG arrow = bar.dxyLineButton;
    const LONG thumbWidth = bar.xyThumbBottom - bar.xyThumbTop;
    // Pixels the thumb's left edge can move: the bar's length without its two arrows and the thumb
    // itself.
    const LONG travel = bar.rcScrollBar.right - bar.rcScrollBar.left - 2 * arrow - thumbWidth;
    const int range = info.nMax - info.nMin;
    // Adding `range` before dividing by twice the range rounds to the nearest pixel. For a range
    // of -50 to 50, position 0, -10 steps and a travel of 149, the exact 59.6 becomes 60, to which
    // the arrow's width is added.
    const LONG target =
        arrow +
        static_cast<LONG>((2LL * (info.nPos + steps - info.nMin) * travel + range) / (2LL * range));
    const POINT start{bar.rcScrollBar.left + (bar.xyThumbTop + bar.xyThumbBottom) / 2,
                      (bar.rcScrollBar.top + bar.rcScrollBar.bottom) / 2};
    // The pointer holds the thumb by its middle, yet travels as far as its left edge does, so the
    // difference of the left edges serves for both.
    const LONG dx = target - bar.xyThumbTop;

    std::vector<DragFrame> frames;
    DragWatch current{this, slider, &held, counting_.applies, &frames};
    watch = &current;
    // This kind of hook runs after the window procedure has returned, so a frame records the state
    // the window settled on for that message. It is limited to this thread, where the window
    // lives.
    HookHandle hook(
        SetWindowsHookExW(WH_CALLWNDPROCRET, &AfterEachMessage, nullptr, GetCurrentThreadId()));
    if (hook == nullptr) {
      // `current` is a local of this call, so the global pointer must not outlive it on this way
      // out either.
      watch = nullptr;
      throw std::runtime_error("SetWindowsHookEx failed");
    }
    SetCursorPos(start.x, start.y);
    Settle(kSettleMs);
    // Everything is queued at once: the scroll bar handles the drag in a loop of its own.
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    constexpr int kMoves = 4;
    for (int move = 1; move <= kMoves; ++move) {
      // Multiplying before dividing makes the last move land exactly on the target: a `dx` of -30
      // gives -7, -15, -22 and -30.
      SendMouseTo({start.x + dx * move / kMoves, start.y});
    }
    SendMouse(MOUSEEVENTF_LEFTUP);
    Settle(4 * kSettleMs);
    // The hook comes off first, so that nothing calls it once the watch is cleared and the locals
    // it points to are gone.
    hook.reset();
    watch = nullptr;
    return frames;
  }
  void ClickRestore() override { ClickAt(CentreOf(Handle("Command1"))); }
  void ClickHomePage() override { ClickAt(CentreOf(Handle("Command2"))); }
  void ClickSiteLink() override { ClickAt(SiteLinkPoint(false)); }
  void ClickBeyondSiteLink() override { ClickAt(SiteLinkPoint(true)); }
  void Close() override {
    // The command that the title bar's close button sends; default handling turns it into
    // WM_CLOSE.
    SendMessageW(Main(), WM_SYSCOMMAND, SC_CLOSE, 0);
    Settle(kSettleMs);
  }

  [[nodiscard]] int SliderValue(int slider) const override {
    return window_->SliderValue(static_cast<ChannelIndex>(slider));
  }
  // Asks the scroll bar itself, not the window's stored value, since the two differ while the
  // thumb is dragged.
  [[nodiscard]] int ThumbPosition(int slider) const override {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_POS;
    GetScrollInfo(Handle("Slider3", slider), SB_CTL, &info);
    return info.nPos;
  }
  [[nodiscard]] std::string LabelText(int slider) const override {
    return win::WideToUtf8(wintest::WindowText(Handle("Label1", slider)));
  }
  [[nodiscard]] std::string Title() const override {
    return win::WideToUtf8(wintest::WindowText(Main()));
  }
  [[nodiscard]] std::string FocusedControl() const override {
    const HWND focus = GetFocus();
    // Grouped controls are reported with their index, such as Slider3_1, and others by name alone.
    // The result is empty when nothing, or something outside the table, has the focus.
    for (const layout::Control& control : layout::kControls) {
      if (focus != nullptr && wintest::ControlWindow(Main(), control.id) == focus) {
        std::string name(control.name);
        if (control.index >= 0) {
          name += '_';
          name += std::to_string(control.index);
        }
        return name;
      }
    }
    return {};
  }
  [[nodiscard]] std::string DisplayDifference(const GammaRamp& ramp) const override {
    const std::optional<GammaRamp> shown = wintest::ReadDisplayRamp();
    if (!shown) {
      return "GetDeviceGammaRamp failed";
    }
    // Empty when the display shows the ramp. The expected ramp is first put into the form the
    // display keeps, or its rounding would count as a difference.
    return wintest::RampDifferences(*shown, wintest::AsDisplayKeepsIt(ramp));
  }
  [[nodiscard]] bool DisplayTakes(const GammaRamp& ramp) const override {
    return wintest::DisplayTakes(ramp);
  }
  [[nodiscard]] int RampWrites() const override { return counting_.applies; }
  [[nodiscard]] std::vector<SeenBox> Boxes() const override {
    std::vector<SeenBox> boxes;
    for (const wintest::SeenMessageBox& seen : boxes_->Seen()) {
      // The stock icon is a shared resource, so comparing handles is enough to recognise it. The
      // last field is true only if the box belonged to the main window and had disabled it, as a
      // modal box does.
      boxes.push_back({win::WideToUtf8(seen.title), win::WideToUtf8(seen.text),
                       seen.icon == LoadIconW(nullptr, IDI_EXCLAMATION), seen.buttons,
                       seen.owner == Main() && !seen.ownerWasEnabled});
    }
    return boxes;
  }
  [[nodiscard]] std::vector<OpenedAddress> Opened() const override {
    std::vector<OpenedAddress> opened;
    for (const fake::OpenedAddress& address : shell_.Opened()) {
      opened.push_back({address.address, address.owner == window_->Handle()});
    }
    return opened;
  }
  [[nodiscard]] int EndRequests() const override { return process_.EndProcessCalls(); }

  // Called by the drag hook after the window handled a scroll notification of the dragged bar.
  void RecordDragFrame(const DragWatch& drag, HWND bar, WORD code, int thumb) const {
    // The release and end-of-scroll messages pass through here too but leave no frame, so the
    // frames cover only the time the thumb is held.
    if (code == SB_THUMBTRACK && bar == Handle("Slider3", drag.slider)) {
      drag.frames->push_back({thumb, SliderValue(drag.slider), LabelText(drag.slider),
                              DisplayDifference(*drag.held),
                              counting_.applies - drag.writesBefore});
    }
  }

 private:
  [[nodiscard]] HWND Main() const { return window_->Window(); }

  // The control the table names `name` (with `index` within its group).
  [[nodiscard]] HWND Handle(std::string_view name, int index = -1) const {
    for (const layout::Control& control : layout::kControls) {
      if (control.name == name && control.index == index) {
        return wintest::ControlWindow(Main(), control.id);
      }
    }
    throw std::runtime_error("the table has no control " + std::string(name));
  }
  [[nodiscard]] SCROLLBARINFO BarInfo(int slider) const {
    SCROLLBARINFO bar{};
    bar.cbSize = sizeof(bar);
    if (GetScrollBarInfo(Handle("Slider3", slider), OBJID_CLIENT, &bar) == FALSE) {
      throw std::runtime_error("GetScrollBarInfo failed");
    }
    return bar;
  }
  [[nodiscard]] static POINT CentreOf(HWND control) {
    RECT box{};
    GetWindowRect(control, &box);
    return {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  }
  // The middle of the part of Label3 that the panel shows, or a point of its box beyond it.
  [[nodiscard]] POINT SiteLinkPoint(bool beyondThePanel) const {
    RECT panel{};
    GetWindowRect(Handle("Picture1"), &panel);
    RECT link{};
    GetWindowRect(Handle("Label3"), &link);
    const LONG y = (link.top + link.bottom) / 2;
    // `panel.right` is already the first column outside the panel, so one more is clearly beyond
    // it. The link's rectangle is its whole box, including the part the panel cuts off.
    return beyondThePanel ? POINT{panel.right + 1, y} : POINT{(link.left + panel.right) / 2, y};
  }
  void ClickAt(POINT screen) const {
    SetCursorPos(screen.x, screen.y);
    // Lets the window handle the pointer's arrival before the button goes down.
    Settle(kSettleMs);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    Settle(kSettleMs);
  }
  // Handles messages as the program's loop does for at least `milliseconds`.
  void Settle(DWORD milliseconds) const {
    const DWORD start = GetTickCount();
    // Runs at least once, even for zero milliseconds. The unsigned subtraction stays right when
    // the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32.
    do {
      wintest::HandleWaitingMessages(Main());
      Sleep(10);
    } while (GetTickCount() - start < milliseconds);
  }
  [[nodiscard]] static std::filesystem::path RampFilePath() {
    return wintest::ThisProgramDirectory() / L"mc.ms";
  }
  static void RemoveRampFile() {
    std::error_code ignored;
    // Removes a file or a directory alike. Errors are dropped because the destructor calls this
    // too and must not throw.
    std::filesystem::remove_all(RampFilePath(), ignored);
  }

  GammaRamp baseline_;
  win::GdiDisplayGamma display_;
  // Wraps `display_`, which therefore has to be declared before it; likewise `log_` comes before
  // the fakes that take it, and `window_` after all its services.
  CountingDisplayGamma counting_{display_};
  fake::EventLog log_;
  fake::FakeShell shell_{log_};
  win::WinMessageBox messageBox_;
  win::WinProgramFiles files_;
  fake::FakeProcess process_{log_};
  fake::FakeLog programLog_;
  std::unique_ptr<win::AdjusterWindow> window_;
  std::unique_ptr<wintest::MessageBoxCloser> boxes_;
};

LRESULT CALLBACK AfterEachMessage(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && watch != nullptr && message->message == WM_HSCROLL) {
    // The position is the high word of wParam and has to be read as signed: -30 arrives as 65506.
    watch->driver->RecordDragFrame(*watch, reinterpret_cast<HWND>(message->lParam),
                                   LOWORD(message->wParam),
                                   static_cast<short>(HIWORD(message->wParam)));
  }
  // Passed on in every case, so that other hooks on the thread still get the message.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

std::unique_ptr<WindowDriver> MakeWindowDriver() {
  return std::make_unique<WinWindowDriver>();
}

}  // namespace dca::behaviour
