// A gamma holder over an in-memory display with two outputs, started by the tests the way the
// program starts its own: `dca_test_gamma_holder MODE READY_FD`, in the session named by
// XDG_RUNTIME_DIR and WAYLAND_DISPLAY. MODE is serve (a working holder) or no-protocol (a
// compositor without gamma control). Every start appends the process id to holder-starts in the
// runtime directory, so that the tests can count the starts and stop what they started.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/posix/FileDescriptor.hpp"
#include "platform/linux/wayland/GammaHolder.hpp"
#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeDisplayGamma.hpp"

namespace {

// Tells the starter how the start went and closes the pipe, which ends its wait.
void Tell(dca::posix::FileDescriptor ready, dca::holder::HolderStart start) {
  const char byte = static_cast<char>(start);
  static_cast<void>(dca::posix::WriteRetrying(ready.get(), &byte, 1));
}

void RecordStart() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr) {
    return;
  }
  const std::string path = std::string(runtime) + "/holder-starts";
  const dca::posix::FileDescriptor fd(
      open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (fd) {
    const std::string line = std::to_string(getpid()) + "\n";
    static_cast<void>(dca::posix::WriteRetrying(fd.get(), line.data(), line.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    return 2;
  }
  const std::string_view mode(argv[1]);
  const std::string_view number(argv[2]);
  int readyNumber = -1;
  if (std::from_chars(number.data(), number.data() + number.size(), readyNumber).ec !=
      std::errc()) {
    return 2;
  }
  dca::posix::FileDescriptor readyFd(readyNumber);
  // A test that dies before stopping its holder must not leave it running for ever.
  alarm(120);
  RecordStart();
  const std::optional<dca::holder::HolderPaths> paths = dca::holder::SessionHolderPaths();
  if (!paths) {
    Tell(std::move(readyFd), dca::holder::HolderStart::Failed);
    return 1;
  }
  const std::optional<dca::holder::FileLock> lock = dca::holder::FileLock::TryAcquire(paths->lock);
  if (!lock) {
    Tell(std::move(readyFd), dca::holder::HolderStart::Busy);
    return 1;
  }
  if (mode == "no-protocol") {
    Tell(std::move(readyFd), dca::holder::HolderStart::NoProtocol);
    return 1;
  }
  std::optional<dca::posix::FileDescriptor> listener =
      mode == "serve" ? dca::holder::ListenAt(paths->socket) : std::nullopt;
  if (!listener) {
    Tell(std::move(readyFd), dca::holder::HolderStart::Failed);
    return 1;
  }
  dca::fake::EventLog log;
  dca::fake::FakeDisplayGamma display(log);
  static_cast<void>(display.AddOutput(dca::IdentityRamp()));
  const std::unique_ptr<dca::ScreenGamma> screen = display.OpenScreen().value_or(nullptr);
  Tell(std::move(readyFd), dca::holder::HolderStart::Ready);
  dca::holder::GammaHolder holder(*screen, std::move(*listener));
  holder.Run();
  return 0;
}
