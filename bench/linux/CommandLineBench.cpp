// Wall time of whole processes that load a ramp from the command line, side by side in one run
// on one server: the program's --apply-ramp beside ArgyllCMS's dispwin loading the same ramp as a
// .cal file, xrandr --gamma and gammastep's one-shot mode. Each command runs in turn, RUNS times,
// after a few warm-up runs; medians are compared. Before the timing, each command must be seen to
// change the CRTC's ramp, or it would be timed doing nothing.
//   dca_bench_command_line PROGRAM RAMP_FILE RUNS
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/linux/BareGamma.hpp"
#include "core/GammaRamp.hpp"
#include "core/RampFile.hpp"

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

// The ramp file as ArgyllCMS's calibration file: for each of the 256 entries its index and the
// red, green and blue output levels on the scale 0 to 1.
bool WriteCalibration(const std::string& rampPath, const std::string& calPath) {
  std::ifstream in(rampPath, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    return false;
  }
  const std::expected<dca::GammaRamp, dca::RampFileError> parsed = dca::ParseRampText(text, true);
  if (!parsed) {
    return false;
  }
  const dca::GammaRamp& ramp = *parsed;
  std::ofstream out(calPath, std::ios::binary);
  out << "CAL\n\nDESCRIPTOR \"the program's ramp file\"\nDEVICE_CLASS \"DISPLAY\"\n"
         "COLOR_REP \"RGB\"\n\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\n"
         "RGB_I RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS 256\nBEGIN_DATA\n";
  char line[96];
  for (int level = 0; level < dca::kInputLevels; ++level) {
    const auto scaled = [&](dca::ChannelIndex channel) {
      return dca::WordToLevel(ramp.At(level, channel)) / 65535.0;
    };
    std::snprintf(line, sizeof(line), "%.10f %.10f %.10f %.10f\n", level / 255.0, scaled(0),
                  scaled(1), scaled(2));
    out << line;
  }
  out << "END_DATA\n";
  return out.good();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PROGRAM RAMP_FILE RUNS\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[3]));
  const std::string calibration = std::string(argv[2]) + ".cal";
  if (!WriteCalibration(argv[2], calibration)) {
    std::fprintf(stderr, "cannot turn %s into %s\n", argv[2], calibration.c_str());
    return 1;
  }
  std::vector<Contender> contenders = {
      {"program --apply-ramp FILE", {argv[1], "--apply-ramp", argv[2]}, {}},
      {"dispwin -d 1 FILE.cal", {"dispwin", "-d", "1", calibration}, {}},
      {"xrandr --output DUMMY0 --gamma 1:0.9:0.8",
       {"xrandr", "--output", "DUMMY0", "--gamma", "1:0.9:0.8"},
       {}},
      {"gammastep -m randr -P -O 4500", {"gammastep", "-m", "randr", "-P", "-O", "4500"}, {}},
  };

  // Each command must move the ramp away from one it did not write.
  dca::bench::BareGammaWriter probe;
  if (!probe.Ready()) {
    std::fputs("no X display with a CRTC driving a monitor\n", stderr);
    return 1;
  }
  for (const Contender& c : contenders) {
    probe.Write(30);
    const std::vector<std::uint16_t> before = probe.ReadFirst();
    if (TimeOnce(c.argv) < 0) {
      std::fprintf(stderr, "%s failed\n", c.name.c_str());
      return 1;
    }
    if (probe.ReadFirst() == before) {
      std::fprintf(stderr, "%s left the CRTC's ramp as it was\n", c.name.c_str());
      return 1;
    }
  }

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
  std::printf("goal: program / xrandr --gamma <= 1.0, program / dispwin and gammastep < 1.0\n");
  return 0;
}
