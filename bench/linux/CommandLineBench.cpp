// Wall time of whole processes that apply a ramp from the command line, side by side in one run:
// the program's --apply-ramp beside xcalib and xrandr doing the same kind of work. Each command
// runs in turn, RUNS times, after a few warm-up runs; medians are compared.
//   dca_bench_command_line PROGRAM RAMP_FILE RUNS
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Contender {
  std::string name;
  std::vector<std::string> argv;
  std::vector<double> microseconds;
};

// One run with its output thrown away; the wall time from spawn to exit, or a negative value
// when the command failed.
double TimeOnce(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return std::chrono::duration<double, std::micro>(end - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PROGRAM RAMP_FILE RUNS\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[3]));
  std::vector<Contender> contenders = {
      {"program --apply-ramp", {argv[1], "--apply-ramp", argv[2]}, {}},
      {"xcalib -red 1.1 0 100 -a", {"xcalib", "-red", "1.1", "0", "100", "-a"}, {}},
      {"xrandr --output DUMMY0 --gamma 1:0.9:0.8",
       {"xrandr", "--output", "DUMMY0", "--gamma", "1:0.9:0.8"},
       {}},
  };
  constexpr int kWarmUpRuns = 3;
  for (int i = 0; i < kWarmUpRuns + runs; ++i) {
    for (Contender& c : contenders) {
      const double t = TimeOnce(c.argv);
      if (t < 0) {
        std::fprintf(stderr, "%s failed\n", c.name.c_str());
        return 1;
      }
      if (i >= kWarmUpRuns) {
        c.microseconds.push_back(t);
      }
    }
  }
  std::printf("runs: %d of each, in turn, after %d warm-up runs; medians of wall time\n", runs,
              kWarmUpRuns);
  const double program = Median(contenders[0].microseconds);
  for (const Contender& c : contenders) {
    const double median = Median(c.microseconds);
    std::printf("%-42s %8.2f ms   program / it: %.3f\n", c.name.c_str(), median / 1000,
                program / median);
  }
  std::printf("goal: program / xcalib <= 1.0\n");
  return 0;
}
