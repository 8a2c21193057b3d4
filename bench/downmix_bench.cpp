// Downmix of one 1024-frame stereo block beside a plain copy of the block.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "audio/downmix/downmix.h"

namespace {

// Samples are interleaved, two per frame, so a block holds 2048 samples and rates below are
// counted in frames.
constexpr size_t kFrames = 1024, kChannels = 2;

template <typename T>
std::vector<T> block() {
  std::vector<T> in(kFrames * kChannels);
  // Values run 0 to 100, exact in both int16_t and float; for example i = 3 gives 111 % 101 = 10.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<T>((i * 37) % 101);
  return in;
}

template <typename T>
void BM_Downmix(benchmark::State& state) {
  auto in = block<T>();
  std::vector<float> out(kFrames);
  for (auto _ : state) {
    // Reads all 2048 interleaved samples and writes kFrames floats into out.
    varnel::audio::downmix::downmix<T>(in, out, kChannels, 3);
    benchmark::DoNotOptimize(out.data());
    // Together with DoNotOptimize, keeps the writes to out from being dropped as unused.
    benchmark::ClobberMemory();
  }
  // Counted in frames for both cases, so the downmix and the copy compare per frame.
  state.SetItemsProcessed(state.iterations() * kFrames);
}

template <typename T>
void BM_CopyBlock(benchmark::State& state) {
  auto in = block<T>();
  std::vector<T> out(in.size());
  for (auto _ : state) {
    // The baseline: a copy of both channels with no arithmetic on them.
    std::memcpy(out.data(), in.data(), in.size() * sizeof(T));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

}  // namespace

BENCHMARK(BM_Downmix<int16_t>);
BENCHMARK(BM_CopyBlock<int16_t>);
BENCHMARK(BM_Downmix<float>);
BENCHMARK(BM_CopyBlock<float>);

BENCHMARK_MAIN();
