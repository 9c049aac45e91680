#include "platform/linux/wayland/GammaHolderProcess.hpp"

#include <signal.h>
#include <unistd.h>

#include <charconv>

#include "platform/linux/posix/FileDescriptor.hpp"
#include "platform/linux/wayland/WaylandGamma.hpp"

namespace dca::holder {
namespace {

// Tells the starter how the start went, once: the descriptor is closed after it.
void WriteStart(posix::FileDescriptor& ready, HolderStart start) {
  if (!ready) {
    return;
  }
  const char byte = static_cast<char>(start);
  // The write fails only when the starter has gone, and then nobody is left to tell.
  static_cast<void>(posix::WriteRetrying(ready.get(), &byte, 1));
  ready.reset();
}

}  // namespace

int RunHolderProcess(int readyFd) {
  posix::FileDescriptor ready(readyFd < 0 ? -1 : readyFd);
  // A client that goes while it is being answered must not end the holder.
  signal(SIGPIPE, SIG_IGN);
  const std::optional<HolderPaths> paths = SessionHolderPaths();
  if (!paths) {
    WriteStart(ready, HolderStart::Failed);
    return 1;
  }
  const std::optional<FileLock> lock = FileLock::TryAcquire(paths->lock);
  if (!lock) {
    WriteStart(ready, HolderStart::Busy);
    return 1;
  }
  wayland::WaylandScreenGamma::OpenResult opened = wayland::WaylandScreenGamma::Open();
  if (opened.screen == nullptr) {
    WriteStart(ready, opened.support == wayland::WaylandGammaSupport::NoProtocol
                          ? HolderStart::NoProtocol
                          : HolderStart::NoConnection);
    return 1;
  }
  std::optional<posix::FileDescriptor> listener = ListenAt(paths->socket);
  if (!listener) {
    WriteStart(ready, HolderStart::Failed);
    return 1;
  }
  WriteStart(ready, HolderStart::Ready);
  GammaHolder holder(*opened.screen, std::move(*listener));
  holder.Run();
  // The socket goes with the holder, so that nobody waits on a dead one; the lock stays ours
  // until the process ends.
  unlink(paths->socket.c_str());
  return 0;
}

std::optional<int> RunHolderMode(int argc, const char* const* argv) {
  if (argc != 3 || argv[1] != kHolderArgument) {
    return std::nullopt;
  }
  const std::string_view number(argv[2]);
  int fd = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
  if (error != std::errc() || end != number.data() + number.size() || fd < 0) {
    return 2;
  }
  return RunHolderProcess(fd);
}

}  // namespace dca::holder
