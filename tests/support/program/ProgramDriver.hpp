#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct _XDisplay;

namespace dca::drive {

/// Xlib's Window type, without its macros in every test.
using XWindowId = unsigned long;

/// The executable of the program under test.
[[nodiscard]] const char* ProgramPath();

/// The installed program started as a user starts it: a process of its own, its stderr in a file.
/// Killed, if still running, when this goes.
class ProgramProcess {
 public:
  /// Environment changes on top of the tests' own: a value sets, nullopt unsets.
  using Environment = std::map<std::string, std::optional<std::string>>;

  /// Starts the program with `environment`, as user `uid` (group `gid`) when given.
  ProgramProcess(const Environment& environment, std::optional<uid_t> uid = std::nullopt,
                 gid_t gid = 0);
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;
  ~ProgramProcess();

  [[nodiscard]] pid_t Pid() const { return pid_; }
  /// Waits up to `limit` for the end; the exit status, -1 for a signal, nullopt when still running.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);
  /// What the program wrote to stderr so far.
  [[nodiscard]] std::string Stderr() const;

 private:
  pid_t pid_ = 0;
  std::string stderrPath_;
  bool ended_ = false;
};

/// Where in a slider's track a click lands, as seen from its thumb at the start.
enum class SliderSide { Left, Right };

/// The tests' own connection to the X server that shows the program's window; input goes in
/// through XTest, so the server delivers it as it would a mouse's.
class XDriver {
 public:
  XDriver();
  XDriver(const XDriver&) = delete;
  XDriver& operator=(const XDriver&) = delete;
  ~XDriver();

  [[nodiscard]] bool Connected() const { return connection_ != nullptr; }
  /// The mapped top-level window of process `pid`, waiting up to `limit`; 0 when none came.
  XWindowId WaitForWindow(pid_t pid, std::chrono::milliseconds limit);
  /// The window's title (_NET_WM_NAME).
  [[nodiscard]] std::string Title(XWindowId window);
  /// Waits up to `limit` for the title to be `title`; the title last seen.
  std::string WaitForTitle(XWindowId window, const std::string& title,
                           std::chrono::milliseconds limit);
  /// One click in the track of channel `channel`'s slider, right or left of its thumb.
  void ClickSlider(XWindowId window, int channel, SliderSide side);
  /// What the window manager sends when the user closes the window.
  void AskToClose(XWindowId window);

 private:
  struct Connection;
  [[nodiscard]] _XDisplay* display() const;
  /// `window` once it keeps its place on the screen, or when `deadline` has passed.
  XWindowId WaitUntilPlaced(XWindowId window, std::chrono::steady_clock::time_point deadline);

  // Held behind a declaration so that the tests including this header stay free of Xlib macros.
  std::unique_ptr<Connection> connection_;
};

/// A private directory, removed with everything in it at the end.
class TempDirectory {
 public:
  /// Owned by `uid`/`gid` when given, else by the tests' user; mode 0700.
  explicit TempDirectory(std::optional<uid_t> uid = std::nullopt, gid_t gid = 0);
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  ~TempDirectory();
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace dca::drive
