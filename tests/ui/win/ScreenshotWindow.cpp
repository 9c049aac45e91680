// Shows the real window for a screenshot taken from outside (tests/ui/win/screenshot-test.sh)
// and writes what the picture must show, worked out from the layout table:
//
//   dca_window_for_screenshot CHECKS_FILE DONE_FILE
//
// CHECKS_FILE gets one check per line, in screen pixels, then "ready"; the window stays until
// DONE_FILE exists (or a minute has passed).
//   pixel NAME X Y RRGGBB            the pixel has exactly that colour
//   ink NAME X Y W H RRGGBB MIN      at least MIN pixels of the box have (about) that colour
//   varied NAME X Y W H              the box is not one flat colour
//   picture NAME X Y W H             the box shows the header picture over the panel's white
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Layout.hpp"
#include "platform/win/GdiGamma.hpp"
#include "platform/win/WinLog.hpp"
#include "platform/win/WinMessageBox.hpp"
#include "platform/win/WinProgramFiles.hpp"
#include "platform/win/WinShell.hpp"
#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/ui/win/MessagePump.hpp"
#include "ui/win/AdjusterWindow.hpp"

namespace {

using dca::layout::Control;
using dca::layout::Id;
using dca::layout::Kind;

constexpr POINT kClientOrigin{40, 40};

// The window is destroyed when this helper returns; its exit code is the helper's own.
class NoEnd final : public dca::ProcessControl {
 public:
  void EndProcess() override {}
};

std::string Hex(COLORREF colour) {
  char text[8];
  std::snprintf(text, sizeof(text), "%02X%02X%02X", GetRValue(colour), GetGValue(colour),
                GetBValue(colour));
  return text;
}

COLORREF ColorRefOf(dca::layout::Rgb colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

int Px(dca::layout::Twips twips) {
  return dca::layout::TwipsToPixels(twips, 96);
}

// A control's box in client pixels, cut to what its parent shows.
RECT VisibleBox(const Control& control) {
  RECT box{Px(control.left), Px(control.top), Px(control.left + control.width),
           Px(control.top + control.height)};
  if (control.parent) {
    const Control& parent = dca::layout::ControlOf(*control.parent);
    OffsetRect(&box, Px(parent.left), Px(parent.top));
    box.right = std::min(box.right, static_cast<LONG>(Px(parent.left + parent.width)));
    box.bottom = std::min(box.bottom, static_cast<LONG>(Px(parent.top + parent.height)));
  }
  return box;
}

class Checks {
 public:
  explicit Checks(const std::filesystem::path& path)
      : file_(path, std::ios::binary | std::ios::trunc) {}

  void Pixel(const std::string& name, int x, int y, COLORREF colour) {
    file_ << "pixel " << name << ' ' << kClientOrigin.x + x << ' ' << kClientOrigin.y + y << ' '
          << Hex(colour) << '\n';
  }
  void Ink(const std::string& name, const RECT& box, COLORREF colour, int minimum) {
    file_ << "ink " << name << ' ' << Box(box) << ' ' << Hex(colour) << ' ' << minimum << '\n';
  }
  void Varied(const std::string& name, const RECT& box) {
    file_ << "varied " << name << ' ' << Box(box) << '\n';
  }
  void Picture(const std::string& name, const RECT& box) {
    file_ << "picture " << name << ' ' << Box(box) << '\n';
  }
  bool Finish() {
    file_ << "ready\n";
    file_.flush();
    return static_cast<bool>(file_);
  }

 private:
  static std::string Box(const RECT& box) {
    return std::to_string(kClientOrigin.x + box.left) + ' ' +
           std::to_string(kClientOrigin.y + box.top) + ' ' + std::to_string(box.right - box.left) +
           ' ' + std::to_string(box.bottom - box.top);
  }

  std::ofstream file_;
};

void WriteChecks(Checks& checks) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF controlText = GetSysColor(COLOR_BTNTEXT);
  const Control& panel = dca::layout::ControlOf(Id::HeaderPanel);
  const RECT panelBox = VisibleBox(panel);
  checks.Pixel("panel-below-picture", panelBox.left + 2, panelBox.bottom - 2,
               ColorRefOf(*panel.background));
  checks.Pixel("strip-right-of-panel", Px(dca::layout::kWindow.clientWidth) - 1,
               (panelBox.top + panelBox.bottom) / 2, face);
  checks.Pixel("window-below-panel", 4, panelBox.bottom + 2, face);
  for (const Control& control : dca::layout::kControls) {
    const std::string name(std::string(control.name) +
                           (control.index >= 0 ? std::to_string(control.index) : ""));
    const RECT box = VisibleBox(control);
    switch (control.kind) {
      case Kind::TextLabel:
      case Kind::LinkLabel: {
        const COLORREF text = control.textColour ? ColorRefOf(*control.textColour) : controlText;
        const COLORREF background = control.background ? ColorRefOf(*control.background) : face;
        checks.Ink(name + "-text", box, text, 15);
        // The right end of each box is past its text; the channel labels' last 4 px lie under
        // the scroll bars.
        const int inset = control.kind == Kind::TextLabel && !control.parent ? 6 : 3;
        checks.Pixel(name + "-background", box.right - inset, box.top + 1, background);
        break;
      }
      case Kind::PushButton:
        checks.Ink(name + "-caption", box, controlText, 15);
        checks.Varied(name + "-frame", box);
        break;
      case Kind::ScrollBar:
        checks.Varied(name + "-arrows-and-thumb", box);
        break;
      case Kind::Image:
        checks.Picture(name, box);
        break;
      case Kind::Panel:
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CHECKS_FILE DONE_FILE\n", argv[0]);
    return 2;
  }
  const std::filesystem::path checksPath = dca::wintest::PathFromCommandLine(argv[1]);
  const std::filesystem::path donePath = dca::wintest::PathFromCommandLine(argv[2]);
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);

  dca::win::GdiDisplayGamma display;
  dca::win::WinShell shell;
  dca::win::WinMessageBox messageBox;
  dca::win::WinProgramFiles files;
  NoEnd process;
  dca::win::WinLog log("screenshot window: ");
  dca::win::AdjusterWindow window({display, shell, messageBox, files, process, log});
  if (!window.Create(GetModuleHandleW(nullptr))) {
    return 3;
  }
  window.Show(SW_SHOWNORMAL);
  RECT frame{};
  GetWindowRect(window.Window(), &frame);
  POINT client{0, 0};
  ClientToScreen(window.Window(), &client);
  SetWindowPos(window.Window(), HWND_TOP, kClientOrigin.x - (client.x - frame.left),
               kClientOrigin.y - (client.y - frame.top), 0, 0, SWP_NOSIZE);
  RedrawWindow(window.Window(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
  for (int i = 0; i < 10; ++i) {
    dca::wintest::HandleWaitingMessages(window.Window());
    Sleep(50);
  }
  ClientToScreen(window.Window(), &(client = POINT{0, 0}));
  if (client.x != kClientOrigin.x || client.y != kClientOrigin.y) {
    std::fprintf(stderr, "the window's client area is at %ld,%ld\n", client.x, client.y);
    return 4;
  }

  Checks checks(checksPath);
  WriteChecks(checks);
  if (!checks.Finish()) {
    return 5;
  }
  for (int i = 0; i < 1200 && !std::filesystem::exists(donePath); ++i) {
    dca::wintest::HandleWaitingMessages(window.Window());
    Sleep(50);
  }
  return std::filesystem::exists(donePath) ? 0 : 6;
}
