#pragma once

#include <windows.h>

namespace dca::win {

/// A window's subscriptions to the events after which the display may have lost its ramp: the
/// console display turning on and the session being unlocked. Both end when this does, which
/// must be before the window is destroyed. A subscription the system refuses leaves display
/// changes and the other event re-applying all the same.
class DisplayEventSubscriptions {
 public:
  explicit DisplayEventSubscriptions(HWND window);
  DisplayEventSubscriptions(const DisplayEventSubscriptions&) = delete;
  DisplayEventSubscriptions& operator=(const DisplayEventSubscriptions&) = delete;
  ~DisplayEventSubscriptions();

  /// Whether a message the window received means the display may have lost its ramp: a display
  /// change, the display turning on again after it was off or dimmed, a session unlock.
  [[nodiscard]] bool MayHaveLostTheRamp(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  HWND window_;
  HPOWERNOTIFY power_ = nullptr;
  bool session_ = false;
  DWORD displayState_ = 1;  // on, as it is when the window opens
};

}  // namespace dca::win
