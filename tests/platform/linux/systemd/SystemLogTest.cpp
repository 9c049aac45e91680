// The holder's log as the system receives it: in a mount namespace of its own (root needed), a
// child puts its own sockets where the journal and syslog listen and reads what the log sends.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/linux/posix/FileDescriptor.hpp"
#include "platform/linux/systemd/SystemLog.hpp"

namespace dca::systemd {
namespace {

// A datagram socket bound at `path`; holds nothing when it cannot be made.
posix::FileDescriptor Listen(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
  posix::FileDescriptor fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd && bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    fd.reset();
  }
  return fd;
}

// In a child with a private /run (and, for syslog, a private /dev), with a listener at `socket`
// (the journal's when `journal`, else /dev/log): writes one line through SystemLog and returns
// what arrived there, or a description of the step that failed.
std::string Capture(bool journal) {
  int fds[2];
  if (pipe(fds) != 0) {
    return "pipe failed";
  }
  posix::FileDescriptor readEnd(fds[0]);
  posix::FileDescriptor writeEnd(fds[1]);
  const pid_t child = fork();
  if (child == 0) {
    readEnd.reset();
    const auto tell = [&writeEnd](const std::string& text) {
      static_cast<void>(posix::WriteRetrying(writeEnd.get(), text.data(), text.size()));
      _exit(0);
    };
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0) {
      tell(std::string("no mount namespace (run as root): ") + std::strerror(errno));
    }
    std::string path = "/dev/log";
    if (journal) {
      mkdir("/run/systemd", 0755);
      mkdir("/run/systemd/journal", 0755);
      path = "/run/systemd/journal/socket";
    } else if (mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) {
      tell(std::string("no private /dev: ") + std::strerror(errno));
    }
    const posix::FileDescriptor listener = Listen(path);
    if (!listener) {
      tell("cannot listen at " + path);
    }
    SystemLog("dca-log-test").Write("output 2 refused the ramp");
    std::array<char, 4096> received{};
    pollfd ready{listener.get(), POLLIN, 0};
    if (poll(&ready, 1, 5000) <= 0) {
      tell("nothing arrived at " + path);
    }
    const ssize_t got = recv(listener.get(), received.data(), received.size(), 0);
    tell(std::string(received.data(), static_cast<std::size_t>(std::max<ssize_t>(got, 0))));
  }
  writeEnd.reset();
  std::string text;
  std::array<char, 4096> chunk{};
  for (ssize_t n; (n = read(readEnd.get(), chunk.data(), chunk.size())) > 0;) {
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
  waitpid(child, nullptr, 0);
  return text;
}

TEST(SystemLog, ALineReachesTheJournalWithItsPriorityAndTheProgramsName) {
  const std::string datagram = Capture(true);
  EXPECT_NE(datagram.find("MESSAGE=output 2 refused the ramp\n"), std::string::npos) << datagram;
  EXPECT_NE(datagram.find("PRIORITY=4\n"), std::string::npos) << datagram;
  EXPECT_NE(datagram.find("SYSLOG_IDENTIFIER=dca-log-test\n"), std::string::npos) << datagram;
}

TEST(SystemLog, WithoutAJournalTheLineGoesToSyslog) {
  const std::string datagram = Capture(false);
  // <facility * 8 + priority>: user (1) and warning (4).
  EXPECT_EQ(datagram.rfind("<12>", 0), 0U) << datagram;
  EXPECT_NE(datagram.find("dca-log-test["), std::string::npos) << datagram;
  EXPECT_NE(datagram.find("output 2 refused the ramp"), std::string::npos) << datagram;
}

}  // namespace
}  // namespace dca::systemd
