// A slider change through the controller and the real XRandR backend with 1, 4 and 16 CRTCs
// driving monitors, beside bare writes of one ramp to the same CRTCs and one XSync, in the same
// run on the same server (started with 16 monitors by bench/linux/run.sh).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/AdjusterController.hpp"
#include "bench/linux/BareGamma.hpp"
#include "bench/linux/PlainServices.hpp"
#include "platform/linux/XRandRGamma.hpp"

extern char** environ;

namespace {

constexpr int kOutputs = 16;

bool Xrandr(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "xrandr");
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
         waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Leaves exactly `count` monitors on: DUMMY0 .. DUMMY<count - 1>, each right of the one before.
bool SwitchTo(int count) {
  bool ok = true;
  for (int i = kOutputs - 1; i >= count; --i) {
    ok = Xrandr({"--output", "DUMMY" + std::to_string(i), "--off"}) && ok;
  }
  for (int i = 1; i < count; ++i) {
    ok = Xrandr({"--output", "DUMMY" + std::to_string(i), "--mode", "1024x768", "--right-of",
                 "DUMMY" + std::to_string(i - 1)}) &&
         ok;
  }
  return ok;
}

void BM_BareWrites(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  if (!SwitchTo(count)) {
    state.SkipWithError("xrandr could not switch the monitors");
    return;
  }
  dca::bench::BareGammaWriter writer;
  if (!writer.Ready() || writer.Crtcs() != static_cast<std::size_t>(count)) {
    state.SkipWithError("the server does not have the CRTCs asked for");
    return;
  }
  unsigned step = 0;
  for (auto _ : state) {
    writer.Write(50 + step++ % 50);
  }
}
BENCHMARK(BM_BareWrites)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Three sliders read, each output's three channels adjusted from its own baseline, three labels,
// then one batch of writes and its one sync.
void BM_SliderChange(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  if (!SwitchTo(count)) {
    state.SkipWithError("xrandr could not switch the monitors");
    return;
  }
  dca::xrandr::XRandRDisplayGamma display;
  dca::bench::QuietServices quiet;
  dca::bench::PlainView view;
  dca::AdjusterController controller(view, quiet.With(display));
  controller.OnWindowLoad();
  if (controller.State().outputs.size() != static_cast<std::size_t>(count)) {
    state.SkipWithError("the controller does not see the CRTCs asked for");
    return;
  }
  int step = 0;
  for (auto _ : state) {
    view.values[1] = step++ % 101 - 50;
    controller.OnSliderChanged(1);
  }
}
BENCHMARK(BM_SliderChange)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond)->UseRealTime();

// After the table: at each count the slider change beside the bare writes, and the cost per CRTC
// of both, which stays flat when the cost is linear in the count.
class CountReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || (run.run_type == Run::RT_Aggregate && !median)) {
        continue;
      }
      const int count = std::atoi(run.run_name.args.c_str());
      // With repetitions the median stands for a benchmark, else its single run.
      if (median || !times_[run.run_name.function_name].contains(count)) {
        times_[run.run_name.function_name][count] = run.GetAdjustedRealTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::map<int, double>& bare = times_["BM_BareWrites"];
    const std::map<int, double>& slider = times_["BM_SliderChange"];
    for (const auto& [count, time] : slider) {
      const auto yardstick = bare.find(count);
      if (yardstick == bare.end()) {
        continue;
      }
      std::printf(
          "%2d CRTCs: slider change / bare writes: %.3f (goal <= 1.5); per CRTC: slider change "
          "%.1f µs, bare writes %.1f µs\n",
          count, time / yardstick->second, time / count, yardstick->second / count);
    }
    if (slider.contains(1) && slider.contains(16)) {
      std::printf("slider change, 16 CRTCs / 1 CRTC: %.2f (linear: at most 16)\n",
                  slider.at(16) / slider.at(1));
    }
  }

 private:
  std::map<std::string, std::map<int, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    std::fputs("DISPLAY is not set: run under tools/with-xorg.sh --monitors 16 (see run.sh)\n",
               stderr);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  CountReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Back to the 16 monitors the server was started with.
  return SwitchTo(kOutputs) ? 0 : 1;
}
