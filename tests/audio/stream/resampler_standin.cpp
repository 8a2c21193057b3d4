// Stands in for the converter while its implementation is not in the tree.
#include "platform/resampler/fft_resampler.h"

namespace varnel::platform::resampler {

// Gives FftResampler an empty Impl and a default constructor and destructor. create ignores its
// two rates and its size and always returns an error, so it never yields an object. Every
// frame-count, block-size, held and delay query returns zero, and both process calls return zero
// without reading or writing their spans.
struct FftResampler::Impl {};
FftResampler::FftResampler() = default;
FftResampler::~FftResampler() = default;
Result<std::unique_ptr<FftResampler>> FftResampler::create(uint32_t, uint32_t, size_t) {
  return Error("converter not in this build");
}
size_t FftResampler::input_frames_next() const { return 0; }
size_t FftResampler::output_frames_max() const { return 0; }
size_t FftResampler::output_frames_next() const { return 0; }
size_t FftResampler::input_block() const { return 0; }
size_t FftResampler::output_block() const { return 0; }
size_t FftResampler::held() const { return 0; }
size_t FftResampler::process_into(std::span<const float>, std::span<float>) { return 0; }
size_t FftResampler::process_partial_into(std::span<const float>, std::span<float>) { return 0; }
size_t FftResampler::output_delay() const { return 0; }

}  // namespace varnel::platform::resampler
