// The window at another DPI: the layout scales from twips and the fonts from points.
//
// Run by DpiTest.cpp's parent test with the system DPI switched to the one given:
//   dca_ui_win_dpi_tests DPI
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/Layout.hpp"
#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeDisplayGamma.hpp"
#include "tests/support/fakes/FakeLog.hpp"
#include "tests/support/fakes/FakeMessageBox.hpp"
#include "tests/support/fakes/FakeProcess.hpp"
#include "tests/support/fakes/FakeProgramFiles.hpp"
#include "tests/support/fakes/FakeShell.hpp"
#include "tests/ui/win/ControlWindow.hpp"
#include "ui/win/AdjusterWindow.hpp"

namespace dca::wintest {
namespace {

// Carries the DPI argument from main into the test body, which takes no parameters; main sets it
// before the tests run.
int expectedDpi = 0;

// Pixels of a length in twips at `dpi`, halves rounded up.
long Scaled(int twips, int dpi) {
  // There are 1440 twips to an inch, so 300 twips at 120 DPI give 25 pixels, and 6 twips give 0.5,
  // which lround takes to 1.
  return std::lround(twips * dpi / 1440.0);
}

TEST(Dpi, TheWindowAndItsControlsScaleFromTwipsAndTheFontsFromPoints) {
  fake::EventLog log;
  fake::FakeDisplayGamma display(log);
  fake::FakeShell shell(log);
  fake::FakeMessageBox messageBox(log);
  fake::FakeProgramFiles files(log);
  fake::FakeProcess process(log);
  fake::FakeLog programLog;
  // The fakes are declared before the window, so they are destroyed after it.
  win::AdjusterWindow window({display, shell, messageBox, files, process, programLog});
  ASSERT_TRUE(window.Create(GetModuleHandleW(nullptr)));
  const int dpi = static_cast<int>(GetDpiForWindow(window.Window()));
  // Stops here on a mismatch, because the sizes below are computed from the actual DPI and could
  // all match without the intended scaling being tested.
  ASSERT_EQ(dpi, expectedDpi) << "the system DPI was not switched";

  RECT client{};
  GetClientRect(window.Window(), &client);
  EXPECT_EQ(client.right, Scaled(layout::kWindow.clientWidth, dpi));
  EXPECT_EQ(client.bottom, Scaled(layout::kWindow.clientHeight, dpi));
  for (const layout::Control& control : layout::kControls) {
    SCOPED_TRACE(std::string(control.name) + " " + std::to_string(control.index));
    const HWND child = wintest::ControlWindow(window.Window(), control.id);
    RECT box{};
    GetWindowRect(child, &box);
    // GetWindowRect gives screen coordinates, while the table's left and top are relative to the
    // parent. The count of 2 maps the RECT as its two corner points.
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&box), 2);
    EXPECT_EQ(box.left, Scaled(control.left, dpi));
    EXPECT_EQ(box.top, Scaled(control.top, dpi));
    EXPECT_EQ(box.right - box.left, Scaled(control.width, dpi));
    EXPECT_EQ(box.bottom - box.top, Scaled(control.height, dpi));
    if (control.font != nullptr) {
      LOGFONTW font{};
      GetObjectW(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), sizeof(font),
                 &font);
      const double points = control.font->height / 20.0;
      // The table holds font heights in twentieths of a point, and a negative lfHeight asks for
      // character height rather than cell height: 180 is 9 points, so -15 at 120 DPI.
      EXPECT_EQ(font.lfHeight, -std::lround(points * dpi / 72.0));
    }
  }
}

}  // namespace
}  // namespace dca::wintest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already removed its own options from argv, so just the program name and the
  // DPI should remain.
  if (argc != 2) {
    fprintf(stderr, "usage: %s DPI [gtest options]\n", argv[0]);
    return 2;
  }
  dca::wintest::expectedDpi = std::stoi(argv[1]);
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  return RUN_ALL_TESTS();
}
