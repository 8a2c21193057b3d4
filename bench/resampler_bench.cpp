// The converter per 256-sample chunk from 44100 to 48000 Hz, the road of a
// 44.1 kHz device into the 48 kHz analysis.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/resampler/fft_resampler.h"

using varnel::platform::resampler::FftResampler;

static void BM_Resample44100To48000Chunk256(benchmark::State& state) {
  auto r = std::move(FftResampler::create(44100, 48000, 256)).value();
  std::vector<float> chunk(256), area(r->output_frames_max());
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = std::sin(0.05f * i);
  for (auto _ : state) {
    benchmark::DoNotOptimize(r->process_into(chunk, area));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_Resample44100To48000Chunk256);
BENCHMARK_MAIN();
