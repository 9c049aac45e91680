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
#include "bench/linux/PlainServices.hpp"
#include "bench/linux/RatioReporter.hpp"
#include "platform/linux/x11/XRandRGamma.hpp"
#include "ui/qt/AdjusterWindow.hpp"

namespace {

struct Services {
  dca::xrandr::XRandRDisplayGamma display;
  dca::bench::QuietServices quiet;
  dca::AdjusterServices Bundle() { return quiet.With(display); }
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
  dca::bench::PlainView view;
  dca::AdjusterController controller(view, services.Bundle());
  controller.OnWindowLoad();
  int step = 0;
  for (auto _ : state) {
    view.values[1] = step++ % 101 - 50;
    controller.OnSliderChanged();
  }
  state.counters["labelled"] = static_cast<double>(!view.labels[1].empty());
}
BENCHMARK(BM_SliderChangeThroughController)->UseRealTime();

// The real window: QScrollBar::setValue notifies, the controller runs and the labels are set.
void BM_SliderChangeThroughWindow(benchmark::State& state) {
  Services services;
  dca::qt::AdjusterWindow window(services.Bundle());
  int step = 0;
  for (auto _ : state) {
    window.SetSliderValue(1, step++ % 100 - 49);
  }
  QApplication::processEvents();
}
BENCHMARK(BM_SliderChangeThroughWindow)->UseRealTime();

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
  dca::bench::RatioReporter reporter("BM_BareSetCrtcGammaAndSync", "bare write");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
