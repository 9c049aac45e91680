// A slider change end to end through the real XRandR backend, beside the bare X requests it
// cannot avoid (one XRRSetCrtcGamma and one XSync), in the same run on the same server.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/AdjusterController.hpp"
#include "bench/linux/BareGamma.hpp"
#include "platform/linux/XRandRGamma.hpp"
#include "ui/qt/frmMon.hpp"

namespace {

// The view reduced to what the controller reads and writes.
class PlainView final : public dca::AdjusterView {
 public:
  void SetSliderMinimum(dca::ChannelIndex, int) override {}
  void SetSliderMaximum(dca::ChannelIndex, int) override {}
  void SetSliderValue(dca::ChannelIndex index, int value) override {
    values[static_cast<std::size_t>(index)] = value;
  }
  [[nodiscard]] int SliderValue(dca::ChannelIndex index) const override {
    return values[static_cast<std::size_t>(index)];
  }
  void SetChannelLabelText(dca::ChannelIndex index, std::string_view text) override {
    labels[static_cast<std::size_t>(index)] = text;
  }
  void SetWindowTitle(std::string_view) override {}
  [[nodiscard]] dca::NativeWindow Handle() const override { return 0; }

  std::array<int, 3> values{};
  std::array<std::string, 3> labels;
};

class NoShell final : public dca::Shell {
 public:
  bool OpenWebAddress(dca::NativeWindow, std::string_view) override { return false; }
};
class NoBox final : public dca::MessageBoxService {
 public:
  void ShowWarning(dca::NativeWindow, std::string_view, std::string_view) override {}
};
class NoFiles final : public dca::ProgramFiles {
 public:
  std::optional<dca::FilePath> ExecutableDirectory() override { return std::nullopt; }
  bool RampFileExists(const dca::FilePath&) override { return false; }
  dca::FileContents ReadFile(const dca::FilePath&, std::size_t) override { return {}; }
};
class NoProcess final : public dca::ProcessControl {
 public:
  void EndProcess() override {}
};

struct Services {
  dca::xrandr::XRandRDisplayGamma display;
  NoShell shell;
  NoBox box;
  NoFiles files;
  NoProcess process;
  dca::AdjusterServices Bundle() { return {display, shell, box, files, process}; }
};

void BM_BareSetCrtcGammaAndSync(benchmark::State& state) {
  dca::bench::BareGammaWriter writer;
  if (!writer.Ready()) {
    state.SkipWithError("no X display with a CRTC");
    return;
  }
  unsigned step = 0;
  for (auto _ : state) {
    // A different ramp each time, as a moving slider gives.
    writer.Write(50 + step++ % 50);
  }
}
BENCHMARK(BM_BareSetCrtcGammaAndSync)->UseRealTime();

// The controller with a plain view: read three sliders, three AdjustChannel calls, three labels,
// then the backend's write to every monitor and its sync.
void BM_SliderChangeThroughController(benchmark::State& state) {
  Services services;
  PlainView view;
  dca::AdjusterController controller(view, services.Bundle());
  controller.OnWindowLoad();
  int step = 0;
  for (auto _ : state) {
    view.values[1] = step++ % 101 - 50;
    controller.OnSliderChanged(1);
  }
  state.counters["labelled"] = static_cast<double>(!view.labels[1].empty());
}
BENCHMARK(BM_SliderChangeThroughController)->UseRealTime();

// The real window: QScrollBar::setValue notifies, the controller runs and the labels are set.
void BM_SliderChangeThroughWindow(benchmark::State& state) {
  Services services;
  dca::qt::frmMon window(services.Bundle());
  int step = 0;
  for (auto _ : state) {
    window.SetSliderValue(1, step++ % 100 - 49);
  }
  QApplication::processEvents();
}
BENCHMARK(BM_SliderChangeThroughWindow)->UseRealTime();

// Prints the ratios of each end-to-end figure to the bare write after the usual table.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        continue;
      }
      // With repetitions the median stands for a benchmark, else its single run.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const std::string& name = run.run_name.function_name;
      if (median || (run.run_type == Run::RT_Iteration && !medians_.contains(name))) {
        perIteration_[name] = run.GetAdjustedRealTime();
      }
      if (median) {
        medians_.insert(name);
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto bare = perIteration_.find("BM_BareSetCrtcGammaAndSync");
    if (bare == perIteration_.end()) {
      return;
    }
    for (const auto& [name, time] : perIteration_) {
      if (name != bare->first) {
        std::printf("ratio %s / bare write: %.3f (goal <= 1.5)\n", name.c_str(),
                    time / bare->second);
      }
    }
  }

 private:
  std::map<std::string, double> perIteration_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    std::fputs("DISPLAY is not set: run under tools/with-xorg.sh (see bench/linux/run.sh)\n",
               stderr);
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
