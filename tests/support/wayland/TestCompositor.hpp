#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace dca::wltest {

/// What happened in the compositor, in the order it happened.
enum class GammaEventKind {
  ClientConnected,
  ClientDisconnected,
  ControlCreated,  ///< get_gamma_control answered with gamma_size
  ControlFailed,   ///< failed sent: output without gamma, already taken, refused or told to
  SetGamma,        ///< a table arrived and was taken
  Restore,         ///< a control that held the output ended: the compositor's own ramp is back
  ProtocolError,   ///< a table of the wrong length: the client was disconnected
  OutputAdded,
  OutputRemoved,
};

struct GammaEvent {
  GammaEventKind kind = GammaEventKind::ClientConnected;
  std::string output;  ///< empty for client events
  pid_t pid = 0;       ///< the client's process, 0 for output events
  uid_t uid = 0;
  std::vector<std::uint16_t> words;  ///< SetGamma: red, then green, then blue, each gamma_size long
  std::chrono::steady_clock::time_point time;
};

/// A small Wayland compositor for tests: wl_output globals and the wlr gamma-control manager,
/// behaving as wlroots does (one control per output, the later asker gets failed; a control's
/// end restores the output; a table of the wrong length is a protocol error). It runs on a thread
/// of its own from construction to Stop() or destruction and records everything it sees.
class TestCompositor {
 public:
  struct Options {
    bool gammaControl = true;  ///< offer the gamma-control manager (GNOME and KDE do not)
    bool keepWords = true;     ///< keep the tables' words in the record (long benchmark runs: not)
    std::uint32_t outputVersion = 4;  ///< the wl_output version offered (names came with 4)
  };

  /// Listens on a socket of its own in a fresh directory that any user may reach.
  TestCompositor() : TestCompositor(Options{}) {}
  explicit TestCompositor(Options options);
  TestCompositor(const TestCompositor&) = delete;
  TestCompositor& operator=(const TestCompositor&) = delete;
  ~TestCompositor();

  /// The socket's absolute path, usable as WAYLAND_DISPLAY.
  [[nodiscard]] const std::string& SocketPath() const { return socketPath_; }

  /// Adds an output named `name`; gammaSize 0 is an output without gamma (every control fails).
  void AddOutput(const std::string& name, std::uint32_t gammaSize);
  /// Removes the output as a monitor unplugged: its global goes, its control ends silently.
  void RemoveOutput(const std::string& name);
  /// Sends failed to the output's control, as when the compositor hands it to someone else.
  void FailControl(const std::string& name);
  /// While set, every table sent to the output is answered with failed.
  void RefuseTables(const std::string& name, bool refuse);
  /// Ends the compositor: every client is disconnected and the socket goes away.
  void Stop();

  /// Everything recorded so far.
  [[nodiscard]] std::vector<GammaEvent> Events() const;
  /// Waits up to `limit` for `done` to hold on the record; its last answer.
  bool WaitFor(const std::function<bool(const std::vector<GammaEvent>&)>& done,
               std::chrono::milliseconds limit) const;

  struct State;

 private:
  std::string directory_;
  std::string socketPath_;
  std::unique_ptr<State> state_;
};

/// For test failures: the kind, output, client and table length of an event.
void PrintTo(const GammaEvent& event, std::ostream* out);
/// The whole record, one event a line.
[[nodiscard]] std::string Describe(const std::vector<GammaEvent>& events);

/// Events of one kind (and one output when `output` is not empty), in order.
[[nodiscard]] std::vector<GammaEvent> EventsOf(const std::vector<GammaEvent>& events,
                                               GammaEventKind kind, const std::string& output = {});

}  // namespace dca::wltest
