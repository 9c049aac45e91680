#pragma once

#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <cstdint>

#include "platform/linux/posix/FileDescriptor.hpp"

namespace dca::posix {

/// One descriptor that turns readable when a socket does or when Wake() is called: a library that
/// reads news off the socket while waiting for an answer of its own leaves the socket quiet, so
/// whoever watches only the socket would never learn of that news.
class WakeableWatch {
 public:
  WakeableWatch() = default;
  /// Watches `socket` and an event counter as one; holds nothing when either cannot be set up.
  explicit WakeableWatch(int socket)
      : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), watch_(epoll_create1(EPOLL_CLOEXEC)) {
    for (const int watched : {socket, wake_.get()}) {
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.fd = watched;
      if (!wake_ || !watch_ || epoll_ctl(watch_.get(), EPOLL_CTL_ADD, watched, &event) != 0) {
        watch_.reset();
        wake_.reset();
        return;
      }
    }
  }

  /// Whether the watch was set up.
  [[nodiscard]] explicit operator bool() const { return static_cast<bool>(watch_); }
  /// The descriptor to watch, or -1 when the watch holds nothing.
  [[nodiscard]] int Descriptor() const { return watch_ ? watch_.get() : -1; }
  /// Makes Descriptor() readable until the next Drain.
  void Wake() {
    if (wake_) {
      const std::uint64_t one = 1;
      // A full counter is readable all the same, so a failed write loses nothing.
      static_cast<void>(WriteRetrying(wake_.get(), &one, sizeof(one)));
    }
  }
  /// Stops watching `socket` (a connection that has closed would stay readable for ever); Wake()
  /// still works.
  void Forget(int socket) {
    if (watch_) {
      static_cast<void>(epoll_ctl(watch_.get(), EPOLL_CTL_DEL, socket, nullptr));
    }
  }
  /// Takes back every Wake() so far; what the socket holds keeps it readable.
  void Drain() {
    if (wake_) {
      std::uint64_t count = 0;
      // Nothing to read (a non-blocking counter at zero) is no wake-up, not an error.
      static_cast<void>(ReadRetrying(wake_.get(), &count, sizeof(count)));
    }
  }

 private:
  FileDescriptor wake_;   // an eventfd, counted up by Wake
  FileDescriptor watch_;  // an epoll set of the socket and wake_
};

}  // namespace dca::posix
