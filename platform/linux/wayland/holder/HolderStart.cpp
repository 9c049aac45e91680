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
std::expected<posix::FileDescriptor, std::string> Spawn(const HolderLaunch& launch) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    return std::unexpected("pipe2: " + std::string(std::strerror(errno)));
  }
  posix::FileDescriptor readEnd(pipeFds[0]);
  posix::FileDescriptor writeEnd(pipeFds[1]);
  const PreparedLaunch prepared = Prepare(launch);
  const pid_t child = fork();
  if (child < 0) {
    return std::unexpected("fork: " + std::string(std::strerror(errno)));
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
    return std::unexpected("the holder could not be forked");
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

std::expected<std::string, std::string> StartHolder(sd_bus* bus, const std::string& name,
                                                    const HolderLaunch& launch,
                                                    std::chrono::milliseconds limit) {
  // Listening before the start, so that the holder cannot take the name unseen.
  std::string owner;
  const std::string rule =
      "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
      "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
      name + "'";
  sd_bus_slot* slot = nullptr;
  const int matched = sd_bus_add_match(bus, &slot, rule.c_str(), &OnOwnerChanged, &owner);
  const systemd::SlotPtr match(slot);
  if (matched < 0) {
    return std::unexpected("matching NameOwnerChanged: " + systemd::ErrnoText(matched));
  }
  std::expected<std::string, std::string> now = systemd::NameOwner(bus, name.c_str());
  if (!now || !now->empty()) {
    return now;  // started meanwhile by another run, or the bus cannot say
  }
  std::expected<posix::FileDescriptor, std::string> end = Spawn(launch);
  if (!end) {
    return std::unexpected(end.error());
  }
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    int processed = 0;
    do {
      processed = sd_bus_process(bus, nullptr);
    } while (processed > 0 && owner.empty());
    if (processed < 0) {
      return std::unexpected("waiting for " + name + ": " + systemd::ErrnoText(processed));
    }
    if (!owner.empty()) {
      return owner;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return std::unexpected("no holder took " + name + " within " + std::to_string(limit.count()) +
                             " ms");
    }
    std::array<pollfd, 2> polled{
        {{sd_bus_get_fd(bus), static_cast<short>(std::max(sd_bus_get_events(bus), 0)), 0},
         {end->get(), POLLIN, 0}}};
    if (poll(polled.data(), polled.size(), static_cast<int>(std::min<long long>(left, INT_MAX))) <
            0 &&
        errno != EINTR) {
      return std::unexpected("poll: " + std::string(std::strerror(errno)));
    }
    if (polled[1].revents != 0) {
      char ignored[64];
      if (read(end->get(), ignored, sizeof ignored) == 0) {
        // It ended: another holder had the name already, or it failed (its log says why).
        now = systemd::NameOwner(bus, name.c_str());
        if (!now || !now->empty()) {
          return now;
        }
        return std::unexpected("the holder ended without taking " + name +
                               "; journalctl --user says why");
      }
    }
  }
}

}  // namespace dca::holder
