// A slider change through the controller and the real XRandR backend with 1, 4 and 16 CRTCs
// driving monitors, beside bare writes of one ramp to the same CRTCs and one XSync, taken in turn
// on the same server (started with 16 monitors by bench/linux/run.sh).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/AdjusterController.hpp"
#include "bench/linux/BareGamma.hpp"
#include "bench/linux/PlainServices.hpp"
#include "platform/linux/x11/XRandRGamma.hpp"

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

// One bare write and one slider change in turn at every iteration, each timed on its own, so that
// whatever else the machine runs falls on both alike. The bare write: one ramp to every CRTC, one
// XSync. The slider change: three sliders read, each output's three channels adjusted from its
// own baseline, three labels, then one batch of writes and its one sync.
void BM_SideBySide(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  if (!SwitchTo(count)) {
    state.SkipWithError("xrandr could not switch the monitors");
    return;
  }
  dca::bench::BareGammaWriter writer;
  dca::xrandr::XRandRDisplayGamma display;
  dca::bench::QuietServices quiet;
  dca::bench::PlainView view;
  dca::AdjusterController controller(view, quiet.With(display));
  controller.OnWindowLoad();
  if (!writer.Ready() || writer.Crtcs() != static_cast<std::size_t>(count) ||
      controller.State().outputs.size() != static_cast<std::size_t>(count)) {
    state.SkipWithError("the server does not have the CRTCs asked for");
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration bare{};
  Clock::duration slider{};
  unsigned step = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    writer.Write(50 + step % 50);
    const Clock::time_point between = Clock::now();
    view.values[1] = static_cast<int>(step % 101) - 50;
    controller.OnSliderChanged();
    const Clock::time_point end = Clock::now();
    bare += between - start;
    slider += end - between;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    ++step;
  }
  const auto perIteration = [&](Clock::duration total) {
    return std::chrono::duration<double, std::micro>(total).count() /
           static_cast<double>(state.iterations());
  };
  state.counters["bare_us"] = perIteration(bare);
  state.counters["slider_us"] = perIteration(slider);
}
BENCHMARK(BM_SideBySide)->Arg(1)->Arg(4)->Arg(16)->UseManualTime();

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
      // With repetitions the median stands for a count, else its single run.
      if (median || !figures_.contains(count)) {
        figures_[count] = {run.counters.at("bare_us").value, run.counters.at("slider_us").value};
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [count, figure] : figures_) {
      const auto [bare, slider] = figure;
      std::printf(
          "%2d CRTCs: slider change %.1f us / bare writes %.1f us: %.3f (goal <= 1.5); per CRTC: "
          "%.1f us / %.1f us\n",
          count, slider, bare, slider / bare, slider / count, bare / count);
    }
    if (figures_.contains(1) && figures_.contains(16)) {
      std::printf("slider change, 16 CRTCs / 1 CRTC: %.2f (linear: at most 16)\n",
                  figures_.at(16).second / figures_.at(1).second);
    }
  }

 private:
  std::map<int, std::pair<double, double>> figures_;  // bare, slider change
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
