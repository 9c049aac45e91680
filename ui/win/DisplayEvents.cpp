/*
 * Registers a window for console power and session notices on construction, undoes both on
 * destruction, and in between tells which of the window's messages are display news. The power
 * case compares with the last state stored, so each message must be passed in once, in arrival
 * order.
 */
#include "ui/win/DisplayEvents.hpp"

#include <wtsapi32.h>

#include <cstring>

namespace dca::win {
namespace {

// GUID_CONSOLE_DISPLAY_STATE, spelt out so that no GUID library needs linking.
constexpr GUID kConsoleDisplayState{
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
constexpr DWORD kDisplayOn = 1;

}  // namespace

DisplayEventSubscriptions::DisplayEventSubscriptions(HWND window)
    : window_(window),
      power_(RegisterPowerSettingNotification(window, &kConsoleDisplayState,
                                              DEVICE_NOTIFY_WINDOW_HANDLE)),
      session_(WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION) != FALSE) {}

DisplayEventSubscriptions::~DisplayEventSubscriptions() {
  if (power_ != nullptr) {
    UnregisterPowerSettingNotification(power_);
  }
  // Set only when registration succeeded, so a refused one is not undone.
  if (session_) {
    WTSUnRegisterSessionNotification(window_);
  }
}

bool DisplayEventSubscriptions::IsDisplayNews(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DISPLAYCHANGE:
      return true;
    case WM_WTSSESSION_CHANGE:
      return wParam == WTS_SESSION_UNLOCK;
    case WM_POWERBROADCAST: {
      if (wParam != PBT_POWERSETTINGCHANGE || lParam == 0) {
        return false;
      }
      const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
      // The length check keeps the four-byte copy below inside the payload.
      if (setting->PowerSetting != kConsoleDisplayState || setting->DataLength < sizeof(DWORD)) {
        return false;
      }
      DWORD state = 0;
      // Data is a byte array, so copying avoids a misaligned DWORD read.
      std::memcpy(&state, setting->Data, sizeof(state));
      // The subscription reports the state at once, and a display that stays on keeps its ramp.
      const bool turnedOn = state == kDisplayOn && displayState_ != kDisplayOn;
      // Stored even when not news: from the initial 1, reports of 1, 0, 1 return false, false,
      // true.
      displayState_ = state;
      return turnedOn;
    }
    default:
      return false;
  }
}

}  // namespace dca::win
