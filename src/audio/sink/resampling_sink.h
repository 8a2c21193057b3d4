#pragma once
// Sits between a device callback and the ring when the device runs at
// another rate than the analysis: gathers the samples into the converter's
// fixed chunks, converts each full chunk and hands all output of one push to
// the ring in a single call (so the ring's lock is taken once per push).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/sink/ring_buffer_sink.h"
#include "audio/sink/sink.h"
#include "platform/error/error.h"
#include "platform/resampler/fft_resampler.h"

namespace varnel::audio::sink {

class ResamplingSink {
 public:
  // Fails with the converter's error; `sink` is then released.
  static platform::Result<ResamplingSink> create(RingBufferSink sink, uint32_t from, uint32_t to,
                                                 size_t chunk);

  // Allocates nothing unless one push brings more output than `output` has
  // ever held; calls the ring-buffer sink once, also with no samples.
  void push(std::span<const float> samples);

  const platform::resampler::FftResampler& resampler() const { return *resampler_; }
  std::span<const float> pending() const { return pending_; }
  std::span<const float> output() const { return output_; }
  const RingBufferSink& sink() const { return sink_; }

 private:
  ResamplingSink(std::unique_ptr<platform::resampler::FftResampler> resampler, RingBufferSink sink);

  std::unique_ptr<platform::resampler::FftResampler> resampler_;
  std::vector<float> pending_;  // fewer than one chunk between pushes
  RingBufferSink sink_;
  std::vector<float> output_;  // only ever grows
};

static_assert(Sink<ResamplingSink>);

}  // namespace varnel::audio::sink
