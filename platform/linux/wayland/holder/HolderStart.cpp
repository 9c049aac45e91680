#include "platform/linux/wayland/holder/HolderStart.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "platform/linux/posix/FileDescriptor.hpp"
#include "platform/linux/systemd/SdBus.hpp"

namespace dca::holder {
namespace {

using Clock = std::chrono::steady_clock;

// The starter's side of the launch, prepared before fork: after it only async-signal-safe calls.
struct PreparedLaunch {
  std::vector<std::string> strings;
  std::vector<char*> argv;
};

PreparedLaunch Prepare(const HolderLaunch& launch) {
  PreparedLaunch prepared{launch.arguments, {}};
  for (std::string& s : prepared.strings) {
    prepared.argv.push_back(s.data());
  }
  prepared.argv.push_back(nullptr);
  return prepared;
}

// In the detached grandchild: standard input and error on /dev/null, standard output the pipe
// whose end tells the starter that the holder has gone; nothing else inherited.
[[noreturn]] void ExecHolder(const std::string& executable, const PreparedLaunch& launch,
                             int endWrite) {
  const int null = open("/dev/null", O_RDWR);
  if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(endWrite, STDOUT_FILENO) < 0 ||
      dup2(null, STDERR_FILENO) < 0) {
    _exit(127);
  }
  if (close_range(STDERR_FILENO + 1, ~0U, 0) != 0) {
    for (int fd = STDERR_FILENO + 1; fd < 4096; ++fd) {
      close(fd);
    }
  }
  if (chdir("/") != 0) {
    _exit(127);
  }
  execv(executable.c_str(), launch.argv.data());
  _exit(127);
}

// Starts the holder; the read end of the pipe that ends with it, or why not.
std::expected<posix::FileDescriptor, Error> Spawn(const HolderLaunch& launch) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    return std::unexpected(Error{"pipe2", std::strerror(errno)});
  }
  posix::FileDescriptor readEnd(pipeFds[0]);
  posix::FileDescriptor writeEnd(pipeFds[1]);
  const PreparedLaunch prepared = Prepare(launch);
  const pid_t child = fork();
  if (child < 0) {
    return std::unexpected(Error{"fork", std::strerror(errno)});
  }
  if (child == 0) {
    // Reparented away from the window, so that it outlives it and is never its zombie.
    setsid();
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      ExecHolder(launch.executable, prepared, writeEnd.get());
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  writeEnd.reset();
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::unexpected(Error{"starting the gamma holder", "the second fork failed"});
  }
  return readEnd;
}

int OnOwnerChanged(sd_bus_message* signal, void* owner, sd_bus_error* /*error*/) {
  const char* name = nullptr;
  const char* oldOwner = nullptr;
  const char* newOwner = nullptr;
  if (sd_bus_message_read(signal, "sss", &name, &oldOwner, &newOwner) >= 0) {
    *static_cast<std::string*>(owner) = newOwner;
  }
  return 0;
}

}  // namespace

HolderLaunch ThisProgramAsHolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  // A program replaced while it runs (an upgrade) is only reachable through /proc.
  if (error || access(program.c_str(), X_OK) != 0) {
    return HolderLaunch{"/proc/self/exe",
                        {program_invocation_short_name, std::string(kHolderArgument)}};
  }
  return HolderLaunch{program.string(),
                      {program.filename().string(), std::string(kHolderArgument)}};
}

namespace {

// The owner that `name` has now, once the started holder has ended: another start got there
// first, or it failed.
std::expected<std::string, Error> OwnerAfterEnd(sd_bus* bus, const std::string& name) {
  std::expected<std::string, Error> now = systemd::NameOwner(bus, name.c_str());
  if (!now || !now->empty()) {
    return now;
  }
  return std::unexpected(
      Error{"the gamma holder ended without taking " + name, "journalctl --user says why"});
}

// Blocks until the bus has something, the holder's pipe turns readable or the deadline passes;
// whether the holder has ended.
std::expected<bool, Error> WaitForHolder(sd_bus* bus, int end, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  std::array<pollfd, 2> polled{
      {{sd_bus_get_fd(bus), static_cast<short>(std::max(sd_bus_get_events(bus), 0)), 0},
       {end, POLLIN, 0}}};
  const int timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
  if (poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) {
    return std::unexpected(Error{"poll", std::strerror(errno)});
  }
  if (polled[1].revents == 0) {
    return false;
  }
  char ignored[64];
  return read(end, ignored, sizeof ignored) == 0;
}

// Waits for `owner` to be filled in by the match on `name`, for the holder to end, or for `limit`.
std::expected<std::string, Error> WaitForOwner(sd_bus* bus, const std::string& name,
                                               const std::string& owner, int end,
                                               std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    int processed = 0;
    do {
      processed = sd_bus_process(bus, nullptr);
    } while (processed > 0 && owner.empty());
    if (processed < 0) {
      return std::unexpected(Error{"waiting for " + name, systemd::ErrnoText(processed)});
    }
    if (!owner.empty()) {
      return owner;
    }
    if (Clock::now() >= deadline) {
      return std::unexpected(
          Error{"starting the gamma holder",
                "no holder took " + name + " within " + std::to_string(limit.count()) + " ms"});
    }
    const std::expected<bool, Error> ended = WaitForHolder(bus, end, deadline);
    if (!ended) {
      return std::unexpected(ended.error());
    }
    if (*ended) {
      return OwnerAfterEnd(bus, name);
    }
  }
}

}  // namespace

std::expected<std::string, Error> StartHolder(sd_bus* bus, const std::string& name,
                                              const HolderLaunch& launch) {
  // Listening before the start, so that the holder cannot take the name unseen.
  std::string owner;
  const std::expected<systemd::SlotPtr, Error> match =
      systemd::MatchOwnerChanges(bus, name, &OnOwnerChanged, &owner);
  if (!match) {
    return std::unexpected(match.error());
  }
  std::expected<std::string, Error> now = systemd::NameOwner(bus, name.c_str());
  if (!now || !now->empty()) {
    return now;  // started meanwhile by another run, or the bus cannot say
  }
  const std::expected<posix::FileDescriptor, Error> end = Spawn(launch);
  if (!end) {
    return std::unexpected(end.error());
  }
  return WaitForOwner(bus, name, owner, end->get(), kStartTimeout);
}

}  // namespace dca::holder
