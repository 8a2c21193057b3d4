#include "audio/sink/resampling_sink.h"

#include <cstdlib>
#include <utility>

namespace varnel::audio::sink {

platform::Result<ResamplingSink> ResamplingSink::create(RingBufferSink sink, uint32_t from,
                                                        uint32_t to, size_t chunk) {
  auto resampler = platform::resampler::FftResampler::create(from, to, chunk);
  if (!resampler.ok()) return resampler.error();
  return ResamplingSink(std::move(resampler).value(), std::move(sink));
}

ResamplingSink::ResamplingSink(std::unique_ptr<platform::resampler::FftResampler> resampler,
                               RingBufferSink sink)
    : resampler_(std::move(resampler)), sink_(std::move(sink)) {
  pending_.reserve(resampler_->input_frames_next());
  // Room for four conversions: a whole 1024-frame device buffer at N = 256.
  output_.assign(4 * resampler_->output_frames_max(), 0.0f);
}

void ResamplingSink::push(std::span<const float> samples) {
  const size_t chunk = resampler_->input_frames_next();
  size_t produced = 0;
  size_t need = chunk - pending_.size();
  while (samples.size() >= need) {
    pending_.insert(pending_.end(), samples.begin(), samples.begin() + need);
    samples = samples.subspan(need);
    const size_t count = resampler_->output_frames_next();
    if (output_.size() - produced < count) output_.resize(produced + count, 0.0f);
    const size_t got =
        resampler_->process_into(pending_, std::span<float>(output_).subspan(produced));
    // Exactly one channel, exactly one chunk and room for `count`: a
    // shortfall is a broken invariant, and this runs in the audio callback.
    if (got != count) std::abort();
    pending_.clear();
    produced += got;
    need = chunk;
  }
  pending_.insert(pending_.end(), samples.begin(), samples.end());
  sink_.push(std::span<const float>(output_).first(produced));
}

}  // namespace varnel::audio::sink
