#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/ChannelAdjust.hpp"
#include "core/GammaRamp.hpp"
#include "core/RampFile.hpp"

namespace {

// A baseline with some irregularity, so that no channel is a plain copy of another.
dca::GammaRamp Baseline() {
  dca::GammaRamp ramp = dca::IdentityRamp();
  for (int i = 0; i < dca::kRampWords; i += 7) {
    ramp.words[static_cast<std::size_t>(i)] ^= static_cast<std::int16_t>(0x0123);
  }
  return ramp;
}

// One slider change: all three channels recomputed, with the slider values moving between
// iterations the way a drag would.
void BM_Recompute(benchmark::State& state) {
  const dca::GammaRamp base = Baseline();
  dca::GammaRamp out;
  std::array<dca::ChannelPercent, 101> percents{};
  for (int i = 0; i < 101; ++i) {
    percents[static_cast<std::size_t>(i)] = static_cast<dca::ChannelPercent>(i - 50);
  }
  std::size_t step = 0;
  for (auto _ : state) {
    const std::size_t s = step++ % percents.size();
    for (dca::ChannelIndex c = 0; c < dca::kChannels; ++c) {
      const dca::ChannelPercent percent =
          percents[(s + static_cast<std::size_t>(c) * 37) % percents.size()];
      benchmark::DoNotOptimize(dca::AdjustChannel(base, out, percent, c));
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Recompute);

// What the recompute is measured against: copying one whole ramp.
void BM_memcpy(benchmark::State& state) {
  const dca::GammaRamp base = Baseline();
  dca::GammaRamp out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(base);
    std::memcpy(&out, &base, sizeof(dca::GammaRamp));
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_memcpy);

// A 768-number file, one level per line, parsed from memory.
void BM_ParseRampText(benchmark::State& state) {
  const dca::GammaRamp ramp = Baseline();
  std::string text;
  for (int level = 0; level < dca::kInputLevels; ++level) {
    for (dca::ChannelIndex c = 0; c < dca::kChannels; ++c) {
      text += std::to_string(ramp.At(level, c));
      text += c + 1 < dca::kChannels ? "," : "\r\n";
    }
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(dca::ParseRampText(text, true));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseRampText);

}  // namespace
