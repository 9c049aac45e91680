// The program's own holder process (name first, then the compositor's controls, then serving),
// without the rest of the program, started by the tests the way the program starts its own: in
// the session named by WAYLAND_DISPLAY and the session bus. Every start appends the process id to
// holder-starts in XDG_RUNTIME_DIR, so that the tests can count the starts and stop what they
// started; the log goes to holder-log there.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/Log.hpp"
#include "platform/linux/posix/FileDescriptor.hpp"
#include "platform/linux/wayland/holder/HolderProcess.hpp"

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
class FileLog final : public dca::Log {
 public:
  void Write(std::string_view message) override {
    std::ofstream(RuntimeFile("holder-log"), std::ios::app) << message << '\n';
  }
};

}  // namespace

int main() {
  // A test that dies before stopping its holder must not leave it running for ever.
  alarm(120);
  RecordStart();
  FileLog log;
  return dca::holder::RunHolderProcess(log);
}
