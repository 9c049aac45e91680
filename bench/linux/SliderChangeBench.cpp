// A slider change through the real RandR backend, once through the controller with a plain view
// and once through the real window, beside the bare requests it cannot avoid (one RRSetCrtcGamma
// per CRTC and one round trip), with 1, 4 and 16 CRTCs driving monitors on one server (started
// with 16 monitors by bench/linux/run.sh). The backend alone, sending ramps computed beforehand,
// shows how the time above the bare requests divides between the backend and the arithmetic.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/AdjusterController.hpp"
#include "bench/linux/BareGamma.hpp"
#include "bench/linux/PlainServices.hpp"
#include "platform/linux/x11/XRandRGamma.hpp"
#include "tests/support/ControllerState.hpp"
#include "ui/qt/AdjusterWindow.hpp"

extern char** environ;

namespace {

constexpr int kOutputs = 16;
constexpr double kGoal = 1.3;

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

// What runs side by side, each over a connection of its own: the bare writer, the controller
// with a plain view, the backend alone and the real window.
struct Contenders {
  Contenders() {
    controller.OnWindowLoad();
    QApplication::processEvents();
  }

  // Whether each of them writes to `count` CRTCs.
  [[nodiscard]] bool EachWritesTo(std::size_t count) {
    return writer.Ready() && writer.Crtcs() == count &&
           dca::StateOf(controller).outputs.size() == count && backend &&
           (*backend)->Listing().size() == count;
  }

  dca::bench::QuietServices quiet;
  dca::bench::BareGammaWriter writer;
  dca::x11::XRandRDisplayGamma controllerDisplay{quiet.log};
  dca::bench::PlainView view;
  dca::AdjusterController controller{view, quiet.With(controllerDisplay)};
  dca::x11::XRandRDisplayGamma backendDisplay{quiet.log};
  dca::OpenedScreen backend = backendDisplay.OpenScreen();
  dca::x11::XRandRDisplayGamma windowDisplay{quiet.log};
  dca::qt::AdjusterWindow window{quiet.With(windowDisplay)};
};

// The bare write, the slider change through the controller and the one through the window in
// turn at every iteration, each timed on its own, so that whatever else the machine runs falls on
// all alike. The bare write: one ramp to every CRTC, one round trip. The slider change: three
// sliders read, each output's three channels adjusted from its own baseline, three labels, then
// one batch of checked writes and its one wait, and the news taken after it; through the window
// QScrollBar::setValue notifies first.
void BM_SideBySide(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  if (!SwitchTo(count)) {
    state.SkipWithError("xrandr could not switch the monitors");
    return;
  }
  Contenders contenders;
  if (!contenders.EachWritesTo(static_cast<std::size_t>(count))) {
    state.SkipWithError("the server does not have the CRTCs asked for");
    return;
  }
  dca::bench::BareGammaWriter& writer = contenders.writer;
  dca::bench::PlainView& view = contenders.view;
  dca::AdjusterController& controller = contenders.controller;
  dca::qt::AdjusterWindow& window = contenders.window;
  dca::ScreenGamma& backend = **contenders.backend;
  // Two ramps per output, sent in turn.
  const std::vector<dca::OutputInfo> outputs = backend.Listing();
  std::array<std::vector<dca::OutputRamp>, 2> backendRamps;
  const std::array<dca::GammaRamp, 2> computed{dca::IdentityRamp(),
                                               dca::StateOf(controller).outputs.front().outRamp};
  for (const dca::OutputInfo& output : outputs) {
    backendRamps[0].push_back({output.name, &computed[0]});
    backendRamps[1].push_back({output.name, &computed[1]});
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration bare{};
  Clock::duration throughController{};
  Clock::duration throughWindow{};
  Clock::duration backendAlone{};
  unsigned step = 0;
  for (auto _ : state) {
    // A different ramp each time, as a moving slider gives.
    const int value = static_cast<int>(step % 100) - 49;
    const Clock::time_point start = Clock::now();
    writer.Write(50 + step % 50);
    const Clock::time_point afterBare = Clock::now();
    view.values[1] = value;
    controller.OnSliderChanged();
    const Clock::time_point afterController = Clock::now();
    window.SetSliderValue(1, value);
    const Clock::time_point afterWindow = Clock::now();
    benchmark::DoNotOptimize(backend.ApplyEach(backendRamps[step % 2]));
    const Clock::time_point end = Clock::now();
    bare += afterBare - start;
    throughController += afterController - afterBare;
    throughWindow += afterWindow - afterController;
    backendAlone += end - afterWindow;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    ++step;
  }
  QApplication::processEvents();
  const auto perIteration = [&](Clock::duration total) {
    return std::chrono::duration<double, std::micro>(total).count() /
           static_cast<double>(state.iterations());
  };
  state.counters["bare_us"] = perIteration(bare);
  state.counters["controller_us"] = perIteration(throughController);
  state.counters["window_us"] = perIteration(throughWindow);
  state.counters["backend_us"] = perIteration(backendAlone);
}
BENCHMARK(BM_SideBySide)->Arg(1)->Arg(4)->Arg(16)->UseManualTime();

// After the table: at each count both slider changes beside the bare writes, and the cost per
// CRTC, which stays flat when the cost is linear in the count.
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
        figures_[count] = {run.counters.at("bare_us").value, run.counters.at("controller_us").value,
                           run.counters.at("window_us").value, run.counters.at("backend_us").value};
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [count, figure] : figures_) {
      std::printf(
          "%2d CRTCs: bare writes %.1f us; controller %.1f us: %.3f; window %.1f us: %.3f "
          "(goal <= %.1f); backend alone %.1f us: %.3f; per CRTC: %.1f / %.1f / %.1f us\n",
          count, figure.bare, figure.controller, figure.controller / figure.bare, figure.window,
          figure.window / figure.bare, kGoal, figure.backend, figure.backend / figure.bare,
          figure.bare / count, figure.controller / count, figure.window / count);
    }
    if (figures_.contains(1) && figures_.contains(16)) {
      std::printf("window slider change, 16 CRTCs / 1 CRTC: %.2f (linear: at most 16)\n",
                  figures_.at(16).window / figures_.at(1).window);
    }
  }

 private:
  struct Figure {
    double bare = 0;
    double controller = 0;
    double window = 0;
    double backend = 0;
  };
  std::map<int, Figure> figures_;
};

}  // namespace

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    std::fputs("DISPLAY is not set: run under tools/with-xorg.sh --monitors 16 (see run.sh)\n",
               stderr);
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  CountReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Back to the 16 monitors the server was started with.
  return SwitchTo(kOutputs) ? 0 : 1;
}
