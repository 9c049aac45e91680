// The events after which Windows may have reset the display's ramp, sent to the real window:
// each puts the current ramp back once another client has changed it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include <wtsapi32.h>

#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/ui/win/WindowFixture.hpp"

namespace dca::wintest {
namespace {

// GUID_CONSOLE_DISPLAY_STATE, written out here as the test's own reading of the documentation.
constexpr GUID kConsoleDisplayState{
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

// The notification the system sends for a console display state: 0 off, 1 on, 2 dimmed.
void SendDisplayState(HWND window, DWORD state) {
  struct {
    POWERBROADCAST_SETTING setting;
    DWORD room;  // Data holds one byte in the declaration; the state takes four
  } message{};
  message.setting.PowerSetting = kConsoleDisplayState;
  message.setting.DataLength = sizeof(DWORD);
  std::memcpy(message.setting.Data, &state, sizeof(state));
  SendMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
               reinterpret_cast<LPARAM>(&message.setting));
}

struct EventCase {
  const char* name;
  std::function<void(HWND)> send;
  bool reapplies;
};
void PrintTo(const EventCase& c, std::ostream* os) {
  *os << c.name;
}

const EventCase kEvents[] = {
    {"DisplayChange", [](HWND w) { SendMessageW(w, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768)); },
     true},
    {"DisplayBackOn",
     [](HWND w) {
       SendDisplayState(w, 0);
       SendDisplayState(w, 1);
     },
     true},
    {"DisplayBackFromDimmed",
     [](HWND w) {
       SendDisplayState(w, 2);
       SendDisplayState(w, 1);
     },
     true},
    {"DisplayStillOn", [](HWND w) { SendDisplayState(w, 1); }, false},
    {"DisplayOff", [](HWND w) { SendDisplayState(w, 0); }, false},
    {"SessionUnlock", [](HWND w) { SendMessageW(w, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 1); },
     true},
    {"SessionLock", [](HWND w) { SendMessageW(w, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1); },
     false},
};

class DisplayEventTest : public WindowTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(DisplayEventTest, PutsTheCurrentRampBackAfterAnotherClientChangedIt) {
  EXPECT_EQ(display_.applies, 0) << "the window's subscriptions wrote nothing at startup";
  SetValues(-12, 0, -3);
  const GammaRamp adjusted = AsDisplayKeepsIt(test::ExpectedRamp(baseline_, {-12, 0, -3}));
  ASSERT_EQ(RampDifferences(Display(), adjusted), "");
  const GammaRamp other = CurveRamp(1.3, 0.8, 0.85, 0.9);
  ASSERT_TRUE(WriteDisplayRamp(other));
  const int appliesBefore = display_.applies;

  GetParam().send(Main());
  Pump();

  if (GetParam().reapplies) {
    EXPECT_EQ(RampDifferences(Display(), adjusted), "");
    EXPECT_GT(display_.applies, appliesBefore);
    EXPECT_EQ(display_.captures, 1) << "the monitor was captured at startup only";
  } else {
    EXPECT_EQ(RampDifferences(Display(), AsDisplayKeepsIt(other)), "");
    EXPECT_EQ(display_.applies, appliesBefore);
  }
  EXPECT_EQ(Title(), std::string(layout::kWindow.title));
}

INSTANTIATE_TEST_SUITE_P(Events, DisplayEventTest, ::testing::ValuesIn(kEvents),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace dca::wintest
