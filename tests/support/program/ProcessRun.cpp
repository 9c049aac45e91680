/*
 * Runs a program to its end while collecting both of its output streams, and watches processes
 * that are not its children. RunCaptured can use waitpid because it spawns the program itself; the
 * other two functions poll /proc instead.
 */
#include "tests/support/program/ProcessRun.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <thread>

#include "platform/linux/posix/FileDescriptor.hpp"

extern char** environ;

namespace dca::drive {

Finished RunCaptured(const std::vector<std::string>& argv,
                     const std::vector<std::string>& extraEnvironment) {
  // The extra entries come first because getenv takes the first match: with LANG=C here and
  // another LANG inherited, the program sees C.
  std::vector<std::string> environment(extraEnvironment);
  for (char** e = environ; *e != nullptr; ++e) {
    environment.emplace_back(*e);
  }
  // Pointers are taken only once `environment` is complete, as growing it would move the strings.
  std::vector<char*> envp;
  for (std::string& e : environment) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);
  std::vector<std::string> args(argv);
  std::vector<char*> argp;
  for (std::string& a : args) {
    argp.push_back(a.data());
  }
  argp.push_back(nullptr);

  int out[2];
  int err[2];
  // Close-on-exec keeps the original descriptors out of the program; the copies that dup2 makes on
  // 1 and 2 stay open.
  if (pipe2(out, O_CLOEXEC) != 0) {
    return {};
  }
  const posix::FileDescriptor outReader(out[0]);
  posix::FileDescriptor outWriter(out[1]);
  if (pipe2(err, O_CLOEXEC) != 0) {
    return {};
  }
  const posix::FileDescriptor errReader(err[0]);
  posix::FileDescriptor errWriter(err[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Only the program keeps the write ends, so that the pipes end when it does.
  outWriter.reset();
  errWriter.reset();
  Finished finished;
  std::array<pollfd, 2> fds{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
  std::string* sinks[] = {&finished.out, &finished.err};
  // Counts the pipes not yet at their end; a failed spawn has nothing to read.
  int open = spawned == 0 ? 2 : 0;
  // Both pipes are drained together, since a program blocked on a full error pipe would never
  // finish its output.
  while (open > 0 && poll(fds.data(), fds.size(), -1) > 0) {
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        // poll skips negative descriptors, so a finished pipe no longer wakes it.
        fds[i].fd = -1;
        --open;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  if (spawned != 0) {
    return finished;
  }
  int status = 0;
  // Waiting comes after draining, so the program cannot be stuck writing. An exit with 3 gives 3;
  // a signal leaves -1.
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    finished.status = WEXITSTATUS(status);
  }
  return finished;
}

bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) {
    return true;
  }
  // The state follows the command name, which may hold anything but ends with the last ')'.
  const std::size_t close = text.rfind(')');
  // For "42 (a) b) S 1" the last ')' is followed by a space and then S, so the process is still
  // running. Text too short to hold a state counts as ended.
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z' ||
         text[close + 2] == 'X';
}

bool WaitForProcessEnd(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The check comes before the deadline, so even a limit of zero looks once.
  while (!ProcessEnded(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace dca::drive
