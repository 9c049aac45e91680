/*
 * Runs a wl_display on its own thread and lets other threads execute code there. Run queues a
 * task, wakes the loop through an eventfd and blocks until RunTasks has executed it, so calling
 * Run from the loop's own thread would wait forever. The mutex guards the queue and the running
 * flag, while the display is left to the loop's thread once that has started.
 */
#include "tests/support/wayland/ServerLoop.hpp"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <wayland-server-core.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace dca::wltest {

namespace {

// A listening socket at `path` that any local user may connect to.
posix::FileDescriptor ListenAt(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path holds 108 bytes on Linux, closing zero included: a path of 107 characters fits, one
  // of 108 throws.
  if (path.size() >= sizeof address.sun_path) {
    throw std::runtime_error("socket path too long: " + path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  posix::FileDescriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    throw std::runtime_error("socket() failed");
  }
  // Connecting to a Unix socket takes write permission on its file, which the umask may withhold;
  // hence the chmod.
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod(path.c_str(), 0777) != 0 || listen(fd.get(), 128) != 0) {
    throw std::runtime_error("cannot listen at " + path + ": " + std::strerror(errno));
  }
  return fd;
}

}  // namespace

ServerLoop::ServerLoop(std::string socketPath) : socketPath_(std::move(socketPath)) {
  display_ = wl_display_create();
  if (display_ == nullptr) {
    throw std::runtime_error("wl_display_create failed");
  }
  posix::FileDescriptor listenFd = ListenAt(socketPath_);
  if (wl_display_add_socket_fd(display_, listenFd.get()) != 0) {
    throw std::runtime_error("wl_display_add_socket_fd failed");
  }
  // The display closes the socket from now on.
  static_cast<void>(listenFd.release());
  wakeFd_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  wakeSource_ = wl_event_loop_add_fd(wl_display_get_event_loop(display_), wakeFd_.get(),
                                     WL_EVENT_READABLE, RunTasks, this);
  // Started last, as it uses what is set up above. The flush before the blocking dispatch sends
  // what callbacks and tasks have queued for the clients.
  thread_ = std::thread([this] {
    wl_event_loop* loop = wl_display_get_event_loop(display_);
    for (;;) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) {
          break;
        }
      }
      wl_display_flush_clients(display_);
      wl_event_loop_dispatch(loop, -1);
    }
    // Torn down on this thread, so that the clients' destroy callbacks run where the other
    // protocol code does.
    wl_event_source_remove(wakeSource_);
    wakeSource_ = nullptr;
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
    display_ = nullptr;
  });
}

ServerLoop::~ServerLoop() {
  Stop();
}

int ServerLoop::RunTasks(int fd, std::uint32_t /*mask*/, void* data) {
  auto* loop = static_cast<ServerLoop*>(data);
  std::uint64_t count = 0;
  // The tasks are in the queue whether or not the counter could be read.
  static_cast<void>(posix::ReadRetrying(fd, &count, sizeof count));
  for (;;) {
    std::function<void()> task;
    {
      // The lock is released before the task runs, because a task may take mutex_ itself, as
      // Stop's does.
      const std::lock_guard<std::mutex> lock(loop->mutex_);
      if (loop->tasks_.empty()) {
        break;
      }
      task = std::move(loop->tasks_.front());
      loop->tasks_.pop_front();
    }
    task();
  }
  return 0;
}

void ServerLoop::Run(const std::function<void()>& task) {
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool done = false;
  {
    // Checking running_ and queueing under one lock means that a task accepted before the stop is
    // still drained, so its caller does not wait in vain.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) {
      return;
    }
    tasks_.emplace_back([&] {
      task();
      // Notified under the lock, so that Run cannot return and destroy these locals in the middle
      // of it.
      const std::lock_guard<std::mutex> doneLock(doneMutex);
      done = true;
      doneChanged.notify_all();
    });
  }
  const std::uint64_t one = 1;
  // A full counter is readable all the same, so a failed write loses nothing.
  static_cast<void>(posix::WriteRetrying(wakeFd_.get(), &one, sizeof one));
  std::unique_lock<std::mutex> doneLock(doneMutex);
  doneChanged.wait(doneLock, [&] { return done; });
}

void ServerLoop::Stop() {
  if (!thread_.joinable()) {
    return;
  }
  // Going through Run also wakes the loop out of its dispatch, so that it sees the flag.
  Run([this] {
    const std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  });
  thread_.join();
  std::error_code ignored;
  std::filesystem::remove(socketPath_, ignored);
}

}  // namespace dca::wltest
