// A slider change end to end through the gamma holder on a private session bus, which must stay
// within one frame, beside the bare Wayland requests it cannot avoid (one set_gamma per output
// and one roundtrip), in the same run against two instances of the test compositor with the same
// outputs (256 and 1024 entries).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/AdjusterController.hpp"
#include "bench/linux/PlainServices.hpp"
#include "core/ChannelAdjust.hpp"
#include "core/Resample.hpp"
#include "platform/linux/LinuxDisplayGamma.hpp"
#include "platform/linux/wayland/holder/HolderProcess.hpp"
#include "tests/support/dbus/PrivateBus.hpp"
#include "tests/support/wayland/RawGammaClient.hpp"
#include "tests/support/wayland/TestCompositor.hpp"

namespace {

struct Output {
  const char* name;
  std::uint32_t size;
};
constexpr std::array<Output, 2> kOutputs{{{"OUT-256", 256}, {"OUT-1024", 1024}}};

std::unique_ptr<dca::wltest::TestCompositor> MakeCompositor() {
  // Tables are counted, not kept: a run sends hundreds of thousands.
  auto compositor = std::make_unique<dca::wltest::TestCompositor>(
      dca::wltest::TestCompositor::Options{.keepWords = false});
  for (const Output& output : kOutputs) {
    compositor->AddOutput(output.name, output.size);
  }
  return compositor;
}

// One output's table for the ramp of green at `percent`, resampled as the backend does.
std::vector<std::uint16_t> TableFor(int percent, std::uint32_t size) {
  dca::GammaRamp ramp = dca::IdentityRamp();
  dca::GammaRamp out;
  for (dca::ChannelIndex c = 0; c < dca::kChannels; ++c) {
    static_cast<void>(
        dca::AdjustChannel(ramp, out, static_cast<dca::ChannelPercent>(c == 1 ? percent : 0), c));
  }
  std::vector<std::uint16_t> table(std::size_t{3} * size);
  for (dca::ChannelIndex c = 0; c < dca::kChannels; ++c) {
    dca::ChannelToTable(out.Channel(c), std::span(table).subspan(
                                            std::size_t{size} * static_cast<std::size_t>(c), size));
  }
  return table;
}

void BM_BareSetGammaAndRoundtrip(benchmark::State& state) {
  const auto compositor = MakeCompositor();
  dca::wltest::RawGammaClient client(compositor->SocketPath());
  for (const Output& output : kOutputs) {
    client.GetControl(output.name);
  }
  if (!client.Roundtrip()) {
    state.SkipWithError("the test compositor did not answer");
    return;
  }
  // The tables of a moving slider, computed beforehand: the bare path only sends.
  std::vector<std::vector<std::vector<std::uint16_t>>> tables;
  for (int percent = -50; percent <= 50; ++percent) {
    auto& forPercent = tables.emplace_back();
    for (const Output& output : kOutputs) {
      forPercent.push_back(TableFor(percent, output.size));
    }
  }
  std::size_t step = 0;
  for (auto _ : state) {
    const auto& forPercent = tables[step++ % tables.size()];
    for (std::size_t i = 0; i < kOutputs.size(); ++i) {
      client.SetGamma(kOutputs[i].name, forPercent[i]);
    }
    if (!client.Roundtrip()) {
      state.SkipWithError("the connection broke");
      return;
    }
  }
}
BENCHMARK(BM_BareSetGammaAndRoundtrip)->UseRealTime();

// The controller with a plain view: three AdjustChannel calls and three labels, then the holder
// client's one ApplyEach call for every output through the session bus's daemon, the holder's
// set_gamma on each and its roundtrip with the compositor, the holder's answer, and the
// controller's look at the news.
void BM_SliderChangeThroughHolder(benchmark::State& state) {
  const auto compositor = MakeCompositor();
  std::string runtime = (std::filesystem::temp_directory_path() / "dca-run.XXXXXX").string();
  if (mkdtemp(runtime.data()) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("WAYLAND_DISPLAY", compositor->SocketPath().c_str(), 1);
  const dca::bustest::PrivateBus bus(runtime + "/bus");
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  {
    dca::bench::QuietServices quiet;
    const std::unique_ptr<dca::DisplayGammaService> display =
        dca::linux_gamma::MakeDisplayGamma(quiet.log, dca::ChangeWatch::Watched);
    dca::bench::PlainView view;
    dca::AdjusterController controller(view, quiet.With(*display));
    controller.OnWindowLoad();
    int step = 0;
    for (auto _ : state) {
      view.values[1] = step++ % 101 - 50;
      controller.OnSliderChanged();
    }
    const std::size_t sent =
        dca::wltest::EventsOf(compositor->Events(), dca::wltest::GammaEventKind::SetGamma).size();
    if (sent == 0) {
      state.SkipWithError("no table reached the compositor: no holder");
    }
    state.counters["tables_per_change"] =
        static_cast<double>(sent) / static_cast<double>(std::max<std::int64_t>(step, 1));
  }
  // The holder ends with its compositor; a removal that meets a file going meanwhile stops early,
  // so it is tried again.
  compositor->Stop();
  std::error_code error;
  for (int attempt = 0; attempt < 50 && std::filesystem::exists(runtime, error); ++attempt) {
    std::filesystem::remove_all(runtime, error);
    if (error) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}
BENCHMARK(BM_SliderChangeThroughHolder)->UseRealTime();

// After the usual table: the slider change against its goal of one frame, and its ratio to the
// bare requests, for the record (about 3: two hops through the bus daemon each way).
class FrameReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the median stands for a benchmark, else its single run.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const std::string& name = run.run_name.function_name;
      if (run.error_occurred ||
          !(median || (run.run_type == Run::RT_Iteration && !medians_.contains(name)))) {
        continue;
      }
      seconds_[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (median) {
        medians_.insert(name);
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto bare = seconds_.find("BM_BareSetGammaAndRoundtrip");
    const auto holder = seconds_.find("BM_SliderChangeThroughHolder");
    if (bare == seconds_.end() || holder == seconds_.end()) {
      std::printf("no figures: a benchmark failed\n");
      return;
    }
    constexpr double kFrameSeconds = 1.0 / 60.0;
    std::printf("slider change through the holder: %.3f ms, %.3f of a frame (goal <= 1)\n",
                holder->second * 1e3, holder->second / kFrameSeconds);
    std::printf("ratio BM_SliderChangeThroughHolder / bare set_gamma + roundtrip: %.3f\n",
                holder->second / bare->second);
  }

 private:
  std::map<std::string, double> seconds_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  // The backend starts this executable as the holder.
  if (const std::optional<int> status = dca::holder::RunHolderMode(argc, argv)) {
    return *status;
  }
  benchmark::Initialize(&argc, argv);
  FrameReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
