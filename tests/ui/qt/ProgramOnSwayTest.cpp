// The program's start-up on a real Wayland desktop (headless sway under tools/with-sway.sh).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/program/ProcessRun.hpp"
#include "tests/support/program/ProgramDriver.hpp"

namespace dca::program {
namespace {

// An X display nobody serves: its socket is listened on and never answered, so each connection
// a client tries waits in the backlog to be counted.
class SilentXDisplay {
 public:
  SilentXDisplay() {
    for (int number = 70; number < 100 && fd_ < 0; ++number) {
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
      if (std::filesystem::exists(path) ||
          std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
        continue;
      }
      std::filesystem::create_directories("/tmp/.X11-unix");
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
      if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
          listen(fd, 16) == 0) {
        fd_ = fd;
        path_ = path;
        name_ = ":" + std::to_string(number);
      } else {
        close(fd);
      }
    }
  }
  SilentXDisplay(const SilentXDisplay&) = delete;
  SilentXDisplay& operator=(const SilentXDisplay&) = delete;
  ~SilentXDisplay() {
    if (fd_ >= 0) {
      close(fd_);
      std::filesystem::remove(path_);
    }
  }

  [[nodiscard]] bool Listening() const { return fd_ >= 0; }
  [[nodiscard]] const std::string& Name() const { return name_; }
  // The connections tried since the last call.
  [[nodiscard]] int Connections() const {
    int count = 0;
    for (int client = accept(fd_, nullptr, nullptr); client >= 0;
         client = accept(fd_, nullptr, nullptr)) {
      close(client);
      ++count;
    }
    return count;
  }

 private:
  int fd_ = -1;
  std::string path_;
  std::string name_;
};

TEST(ProgramOnSway, TheNativeWindowOpensWithoutConnectingToTheXDisplay) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  ASSERT_TRUE(wayland != nullptr && *wayland != '\0') << "run under tools/with-sway.sh";
  const SilentXDisplay x;
  ASSERT_TRUE(x.Listening()) << "no free X display number to listen on";
  // Connecting to DISPLAY would start Xwayland on a desktop that starts it on demand.
  const drive::Finished run =
      drive::RunCaptured({"env", "-u", "QT_QPA_PLATFORM", "DISPLAY=" + x.Name(), "timeout", "4",
                          drive::ProgramPath()});
  EXPECT_EQ(run.status, 124) << "the window did not stay open: " << run.err;
  EXPECT_EQ(x.Connections(), 0) << "the start-up connected to the X display";
}

}  // namespace
}  // namespace dca::program
