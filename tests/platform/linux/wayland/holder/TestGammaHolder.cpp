// A gamma holder over an in-memory display with two outputs, run through the program's own holder
// process (name first, then the screen, then serving), started by the tests the way the program
// starts its own: `dca_test_gamma_holder MODE`, in the session named by WAYLAND_DISPLAY and the
// session bus. MODE is serve (a working holder) or no-screen (the compositor cannot be reached
// once the name is taken). Every start appends the process id to holder-starts in
// XDG_RUNTIME_DIR, so that the tests can count the starts and stop what they started; the log
// goes to holder-log there.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/linux/posix/FileDescriptor.hpp"
#include "platform/linux/wayland/holder/HolderProcess.hpp"
#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeDisplayGamma.hpp"

namespace {

std::string RuntimeFile(const char* name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime == nullptr ? std::string() : std::string(runtime) + "/" + name;
}

void RecordStart() {
  const dca::posix::FileDescriptor fd(
      open(RuntimeFile("holder-starts").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (fd) {
    const std::string line = std::to_string(getpid()) + "\n";
    static_cast<void>(dca::posix::WriteRetrying(fd.get(), line.data(), line.size()));
  }
}

// The log as lines in a file, for the tests to read.
class FileLog final : public dca::systemd::LogSink {
 public:
  void Write(dca::systemd::Priority priority, std::string_view message) override {
    std::ofstream(RuntimeFile("holder-log"), std::ios::app)
        << static_cast<int>(priority) << ' ' << message << '\n';
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  const std::string_view mode(argv[1]);
  // A test that dies before stopping its holder must not leave it running for ever.
  alarm(120);
  RecordStart();
  FileLog log;
  dca::fake::EventLog events;
  dca::fake::FakeDisplayGamma display(events);
  return dca::holder::RunHolderProcess(
      log,
      [mode,
       &display](dca::systemd::LogSink&) -> std::expected<dca::holder::HeldScreen, std::string> {
        if (mode != "serve") {
          return std::unexpected("no compositor in mode " + std::string(mode));
        }
        static_cast<void>(display.AddOutput(dca::IdentityRamp()));
        dca::OpenedScreen screen = display.OpenScreen();
        if (!screen) {
          return std::unexpected(screen.error().detail);
        }
        return dca::holder::HeldScreen{std::move(*screen), [](dca::OutputId) { return 256U; }};
      });
}
