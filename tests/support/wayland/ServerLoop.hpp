#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/posix/FileDescriptor.hpp"

struct wl_display;
struct wl_event_source;

namespace dca::wltest {

/// The part every test compositor shares: a wl_display listening on a socket at a path, dispatched
/// on a thread of its own from construction to Stop() or destruction. A compositor's protocol
/// code runs on that thread only, in the display's callbacks and in the tasks given to Run.
class ServerLoop {
 public:
  /// Listens at `socketPath`, which any user who can reach its directory may connect to.
  explicit ServerLoop(std::string socketPath);
  ServerLoop(const ServerLoop&) = delete;
  ServerLoop& operator=(const ServerLoop&) = delete;
  ~ServerLoop();

  /// The display, to be used from the loop's thread.
  [[nodiscard]] wl_display* Display() const { return display_; }
  /// Runs `task` on the loop's thread and waits for it; once stopped, does nothing.
  void Run(const std::function<void()>& task);
  /// Disconnects every client, destroys the display, ends the thread and removes the socket.
  void Stop();

 private:
  static int RunTasks(int fd, std::uint32_t mask, void* data);

  std::string socketPath_;
  wl_display* display_ = nullptr;
  wl_event_source* wakeSource_ = nullptr;
  posix::FileDescriptor wakeFd_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool running_ = true;
  std::thread thread_;
};

}  // namespace dca::wltest
