/*
 * Runs a dbus-daemon as a child process for as long as the object lives. The constructor forks,
 * waits on a pipe for the daemon's address line and returns only once it has come; otherwise it
 * throws. No destructor runs after a throw, so the constructor ends and reaps the child itself.
 */
#include "tests/support/dbus/PrivateBus.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace dca::bustest {

PrivateBus::PrivateBus(const std::string& socketPath, std::optional<uid_t> uid, gid_t gid) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  const std::string address = "--address=unix:path=" + socketPath;
  const std::string print = "--print-address=" + std::to_string(fds[1]);
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    // The daemon writes its address to this end; it must survive the exec. What it says about
    // the tests' environment (no service directories, no fd limit) is no news.
    fcntl(fds[1], F_SETFD, 0);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    // Groups go first and the user last: once root is given up, the process may no longer change
    // its groups.
    if (uid && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                setresuid(*uid, *uid, *uid) != 0)) {
      _exit(126);
    }
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", address.c_str(),
           print.c_str(), static_cast<char*>(nullptr));
    // Reached only when the exec failed; the parent looks for this status to choose its message.
    _exit(127);
  }
  // While the parent kept this end open, a daemon that died early would not show as end of file.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    throw std::runtime_error("fork failed");
  }
  // The daemon prints its address once it listens.
  std::string printed;
  pollfd ready{fds[0], POLLIN, 0};
  char chunk[256];
  // The line may come in pieces, and the ten seconds apply to each wait, not to the whole start.
  while (printed.find('\n') == std::string::npos && poll(&ready, 1, 10000) > 0) {
    const ssize_t got = read(fds[0], chunk, sizeof chunk);
    if (got <= 0) {
      break;
    }
    printed.append(chunk, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  if (printed.find('\n') == std::string::npos) {
    // A child that has already exited keeps its status despite the signal, so 127 can still be
    // read below.
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    throw std::runtime_error(WIFEXITED(status) && WEXITSTATUS(status) == 127
                                 ? "dbus-daemon is not installed (apt-get install dbus-daemon)"
                                 : "dbus-daemon did not start at " + socketPath);
  }
  address_ = "unix:path=" + socketPath;
}

PrivateBus::~PrivateBus() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace dca::bustest
