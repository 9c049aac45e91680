#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/program/ProgramDriver.hpp"

namespace dca::gnome {

/// A Wayland window as the libmutter test compositor (MutterTestCompositor.cpp) shows it: its
/// title, its buffer's place on the stage, and whether the stage shows it there yet.
struct MutterWindow {
  std::string title;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool inPlace = false;
};

/// The program's Wayland windows under the libmutter test compositor of
/// tools/with-colour-desktop.sh --desktop gnome-wayland, found through the compositor's window
/// list on the session bus and driven with input that the X server below delivers as a mouse's
/// to Mutter's stage window, which Mutter passes on to the client under the pointer.
class MutterWindowDriver {
 public:
  /// Finds the stage of the compositor WITH_COLOUR_DESKTOP_COMPOSITOR_PID names; throws
  /// std::runtime_error when there is none.
  MutterWindowDriver();
  MutterWindowDriver(const MutterWindowDriver&) = delete;
  MutterWindowDriver& operator=(const MutterWindowDriver&) = delete;
  ~MutterWindowDriver();

  /// The window of client `pid`; nullopt when it has none.
  [[nodiscard]] std::optional<MutterWindow> WindowOf(pid_t pid);
  /// Waits up to `limit` for a window of `pid` that the stage shows in its place.
  [[nodiscard]] std::optional<MutterWindow> WaitForWindow(pid_t pid,
                                                          std::chrono::milliseconds limit);
  /// Waits up to `limit` for the title of `pid`'s window to be `title`; the title last seen.
  std::string WaitForTitle(pid_t pid, const std::string& title, std::chrono::milliseconds limit);
  /// One click in the track of channel `channel`'s slider of `pid`'s window, right or left of its
  /// thumb.
  void ClickSlider(pid_t pid, int channel, drive::SliderSide side);
  /// What Mutter sends when the user closes `pid`'s window.
  void AskToClose(pid_t pid);

 private:
  // Moves the pointer to (x, y) on the stage and waits until Mutter has it there.
  void MovePointer(int x, int y);
  // Waits for Mutter to have the pointer at (x, y) on its stage.
  void WaitForPointer(int x, int y);

  struct Connections;
  std::unique_ptr<Connections> connections_;
};

}  // namespace dca::gnome
