#pragma once

#include <windows.h>

namespace dca::win {

/// A window's subscriptions to the events after which the display may have lost its ramp: the
/// console display turning on and the session being unlocked. Both end when this does, which
/// must be before the window is destroyed. A subscription the system refuses leaves display
/// changes and the other event counting as news all the same.
class DisplayEventSubscriptions {
 public:
  explicit DisplayEventSubscriptions(HWND window);
  DisplayEventSubscriptions(const DisplayEventSubscriptions&) = delete;
  DisplayEventSubscriptions& operator=(const DisplayEventSubscriptions&) = delete;
  ~DisplayEventSubscriptions();

  /// Whether a message the window received is news of the displays: a display change (monitors
  /// may have come or gone, or lost their ramp, or turned advanced colour on or off), the display
  /// turning on again after it was off or dimmed, a session unlock.
  [[nodiscard]] bool IsDisplayNews(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  HWND window_;
  HPOWERNOTIFY power_ = nullptr;
  bool session_ = false;
  DWORD displayState_ = 1;  // on, as it is when the window opens
};

}  // namespace dca::win
