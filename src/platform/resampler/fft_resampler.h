#pragma once
// A synchronous sample-rate converter with a fixed ratio, one channel, one
// sub-chunk and a fixed input chunk N. It converts whole blocks only: Bi
// input samples give Bo output samples, Bi : Bo being the ratio of the rates.
// With g = gcd(from, to) and k = ceil(N / (from / g)) (in 32-bit float):
// Bi = k * from / g, Bo = k * to / g. Inputs that do not fill a block wait
// (H of them) for the next call. Built on FFTW.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "platform/error/error.h"

namespace varnel::platform::resampler {

class FftResampler {
 public:
  // Fails when a rate is 0: "Input and output sample rates must both be > 0.
  // Provided input: {}, provided output: {}". The converter it gives is
  // never null.
  static Result<std::unique_ptr<FftResampler>> create(uint32_t from, uint32_t to, size_t chunk_size);
  // The filter's design takes a fifth of a second for rates of no small
  // common ratio (47999 to 48000 Hz): here `stop` is asked every 256 of its
  // bins, and a yes gives nothing at all (no converter and no error), which
  // is not a failure of create().
  static std::optional<Result<std::unique_ptr<FftResampler>>> create_unless_stopped(
      uint32_t from, uint32_t to, size_t chunk_size, const std::function<bool()>& stop);
  // Whether create() would take these rates and chunk, with its error text
  // when not; allocates nothing.
  static Result<void> check(uint32_t from, uint32_t to, size_t chunk_size);
  ~FftResampler();

  size_t input_frames_next() const;   // N
  size_t output_frames_max() const;   // ceil(N / Bi) * Bo
  size_t output_frames_next() const;  // floor((N + H) / Bi) * Bo, the 32-bit float way
  size_t input_block() const;         // Bi
  size_t output_block() const;        // Bo
  size_t held() const;                // H

  // Converts exactly N input samples; `output` must hold at least
  // output_frames_next() samples. Writes and returns that count. Allocates
  // nothing. Returns 0 and writes nothing on wrong buffer sizes.
  size_t process_into(std::span<const float> input, std::span<float> output);

  // Pads fewer than N samples with zeros to a full chunk and converts that.
  size_t process_partial_into(std::span<const float> input, std::span<float> output);

  // The constant delay the filter adds, in output samples.
  size_t output_delay() const;

 private:
  FftResampler();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace varnel::platform::resampler
