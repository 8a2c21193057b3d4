#include "platform/resampler/fft_resampler.h"

// How a block is converted: the input segment [block start - D, block end)
// (P samples, D of them history) is transformed, multiplied by the spectrum of
// a Kaiser-windowed sinc low-pass with a fixed delay, cut or zero-extended to
// the Q bins of the output segment and transformed back. Both segments span
// the same time, so their bins share one spacing; the product is then a
// continuous-time interpolation kernel evaluated on the output grid. The
// kernel is shorter than the history D, so the last Bo outputs of every
// segment are free of wrap-around (overlap-save) and the delay never changes.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/fft/real_fft.h"
#include "platform/numeric/saturating.h"

namespace varnel::platform::resampler {
namespace {

using fft::AlignedVector;
using fft::Complex;

// Stop-band attenuation the Kaiser design aims for; the float FFTs keep the
// result well beyond the 80 dB images and aliases must stay under.
constexpr double kAttenuationDb = 100.0;
// Pass band edge as a share of the lower Nyquist frequency: 20 kHz of
// 22.05 kHz, so 44.1 kHz audio keeps its whole audible band.
constexpr double kPassFraction = 20000.0 / 22050.0;
// Kernel sampling step (input samples) for computing its spectrum.
constexpr double kKernelStep = 0.25;
// Largest chunk, block and transform sizes accepted: beyond them the
// 32-bit float block arithmetic stops being exact and memory gets absurd.
constexpr size_t kMaxChunk = size_t{1} << 20;
constexpr uint64_t kMaxSegment = uint64_t{1} << 21;

double bessel_i0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 200; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

bool smooth(uint64_t n) {
  for (uint64_t p : {2, 3, 5, 7})
    while (n % p == 0) n /= p;
  return n == 1;
}

}  // namespace

struct FftResampler::Impl {
  size_t chunk = 0;     // N
  size_t in_block = 0;  // Bi
  size_t out_block = 0; // Bo
  size_t history = 0;   // D
  size_t held = 0;      // H
  size_t delay = 0;     // in output samples
  size_t bins = 0;      // spectrum bins carried from input to output
  std::unique_ptr<fft::RealFft> forward;
  std::unique_ptr<fft::RealInverseFft> inverse;
  std::vector<float> input;            // history, held samples, new chunk
  AlignedVector<float> segment;        // P
  AlignedVector<Complex> in_spectrum;  // P / 2 + 1
  AlignedVector<Complex> out_spectrum; // Q / 2 + 1
  AlignedVector<float> result;         // Q
  std::vector<Complex> filter;         // `bins` entries
  std::vector<float> padded;           // a partial chunk with its zeros

  size_t blocks_next() const {
    const size_t avail = chunk + held;
    const float q = static_cast<float>(avail) / static_cast<float>(in_block);
    return std::min(saturating_cast<size_t>(std::floor(q)), avail / in_block);
  }
};

FftResampler::FftResampler() : impl_(std::make_unique<Impl>()) {}
FftResampler::~FftResampler() = default;

namespace {

// The block arithmetic and the kernel's size for a pair of rates, worked out
// before anything is allocated.
struct Plan {
  uint64_t m = 0, l = 0;  // in:out in lowest terms
  uint64_t bi = 0, bo = 0;
  uint64_t steps = 0;     // history in output-grid steps of m input samples
  uint64_t p = 0, q = 0;  // transform sizes
  double half = 0, beta = 0, cutoff = 0, delay_out = 0, delay_in = 0;
};

Result<Plan> plan(uint32_t from, uint32_t to, size_t chunk_size) {
  if (from == 0 || to == 0)
    return Error(fmt::format(
        "Input and output sample rates must both be > 0. Provided input: {}, provided output: {}",
        from, to));
  if (chunk_size == 0 || chunk_size > kMaxChunk)
    return Error(fmt::format("The resampler's input chunk must hold 1 to {} samples, not {}",
                             kMaxChunk, chunk_size));
  Plan pl;
  const uint64_t g = std::gcd(from, to);
  pl.m = from / g;
  pl.l = to / g;
  const uint64_t m = pl.m, l = pl.l;
  const float kf = std::ceil(static_cast<float>(chunk_size) / static_cast<float>(m));
  const uint64_t k = saturating_cast<uint64_t>(kf);
  pl.bi = k * m;
  pl.bo = k * l;

  // Kernel, in input samples: cut-off halfway through the transition band,
  // Kaiser length from its usual estimate, delay rounded up to whole outputs.
  const double stop = std::min(from, to) / 2.0;
  const double pass = stop * kPassFraction;
  pl.cutoff = 0.5 * (pass + stop) / from;
  const double width = 2.0 * M_PI * (stop - pass) / from;
  pl.half = 0.5 * (kAttenuationDb - 8.0) / (2.285 * width) + 1.0;
  pl.beta = 0.1102 * (kAttenuationDb - 8.7);
  pl.delay_out = std::ceil(pl.half * l / m);
  pl.delay_in = pl.delay_out * m / l;
  // History: whole output-grid steps (m input samples) covering the kernel
  // behind the delayed output; a few more steps if that makes both
  // transform sizes products of small primes.
  uint64_t steps = static_cast<uint64_t>(std::ceil((pl.delay_in + pl.half) / m));
  if (pl.bi == 0 || pl.bi > kMaxSegment || pl.bo > kMaxSegment || steps > kMaxSegment / m)
    return Error(fmt::format("Cannot resample from {} Hz to {} Hz: the blocks would be too large",
                             from, to));
  for (uint64_t s = steps; s < steps + 64 && s <= steps * 2; ++s) {
    if (smooth(s * m + pl.bi) && smooth(s * l + pl.bo)) {
      steps = s;
      break;
    }
  }
  pl.steps = steps;
  pl.p = steps * m + pl.bi;
  pl.q = steps * l + pl.bo;
  if (pl.p > kMaxSegment || pl.q > kMaxSegment)
    return Error(fmt::format("Cannot resample from {} Hz to {} Hz: the blocks would be too large",
                             from, to));
  return pl;
}

}  // namespace

Result<void> FftResampler::check(uint32_t from, uint32_t to, size_t chunk_size) {
  if (auto pl = plan(from, to, chunk_size); !pl) return pl.error();
  return {};
}

Result<std::unique_ptr<FftResampler>> FftResampler::create(uint32_t from, uint32_t to, size_t chunk_size) {
  return *create_unless_stopped(from, to, chunk_size, {});
}

std::optional<Result<std::unique_ptr<FftResampler>>> FftResampler::create_unless_stopped(
    uint32_t from, uint32_t to, size_t chunk_size, const std::function<bool()>& stop) {
  auto planned = plan(from, to, chunk_size);
  if (!planned) return planned.error();
  const Plan& pl = *planned;
  const uint64_t m = pl.m, bi = pl.bi, bo = pl.bo, steps = pl.steps, p = pl.p, q = pl.q;
  const double half = pl.half, beta = pl.beta, cutoff = pl.cutoff, delay_out = pl.delay_out,
               delay_in = pl.delay_in;

  std::unique_ptr<FftResampler> r(new FftResampler());
  Impl& s = *r->impl_;
  s.chunk = chunk_size;
  s.in_block = bi;
  s.out_block = bo;
  s.history = steps * m;
  s.delay = static_cast<size_t>(delay_out);
  s.bins = (std::min(p, q) + 1) / 2;  // every bin below both Nyquist bins
  s.forward = std::make_unique<fft::RealFft>(p);
  s.inverse = std::make_unique<fft::RealInverseFft>(q);
  s.input.assign(s.history + bi + chunk_size, 0.0f);
  s.segment.assign(p, 0.0f);
  s.in_spectrum.assign(p / 2 + 1, Complex{});
  s.out_spectrum.assign(q / 2 + 1, Complex{});
  s.result.assign(q, 0.0f);
  s.padded.assign(chunk_size, 0.0f);

  // The kernel's continuous spectrum at the bins, by the trapezoid rule on a
  // fine grid (exact up to the kernel's far stop band), scaled to unit gain
  // at DC, with the delay as a linear phase and the 1 / P of the transforms.
  const size_t taps = static_cast<size_t>(half / kKernelStep) + 1;
  std::vector<double> h(taps);
  const double i0_beta = bessel_i0(beta);
  for (size_t i = 0; i < taps; ++i) {
    const double t = i * kKernelStep;
    const double x = 2.0 * cutoff * t;
    const double sinc = x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
    const double r2 = std::max(0.0, 1.0 - (t / half) * (t / half));
    h[i] = 2.0 * cutoff * sinc * bessel_i0(beta * std::sqrt(r2)) / i0_beta;
  }
  auto response = [&](double f) {
    double sum = h[0];
    for (size_t i = 1; i < taps; ++i) sum += 2.0 * h[i] * std::cos(2.0 * M_PI * f * (i * kKernelStep));
    return sum * kKernelStep;
  };
  const double dc = response(0.0);
  s.filter.resize(s.bins);
  for (size_t j = 0; j < s.bins; ++j) {
    // Every 256 bins is about a millisecond of this loop at most.
    if (j % 256 == 0 && stop && stop()) return std::nullopt;
    const double f = static_cast<double>(j) / p;  // cycles per input sample
    const double gain = response(f) / dc / p;
    const double phase = -2.0 * M_PI * f * delay_in;
    s.filter[j] = Complex(static_cast<float>(gain * std::cos(phase)),
                          static_cast<float>(gain * std::sin(phase)));
  }
  return r;
}

size_t FftResampler::input_frames_next() const { return impl_->chunk; }

size_t FftResampler::output_frames_max() const {
  const Impl& s = *impl_;
  return (s.chunk + s.in_block - 1) / s.in_block * s.out_block;
}

size_t FftResampler::output_frames_next() const { return impl_->blocks_next() * impl_->out_block; }
size_t FftResampler::input_block() const { return impl_->in_block; }
size_t FftResampler::output_block() const { return impl_->out_block; }
size_t FftResampler::held() const { return impl_->held; }
size_t FftResampler::output_delay() const { return impl_->delay; }

size_t FftResampler::process_into(std::span<const float> input, std::span<float> output) {
  Impl& s = *impl_;
  const size_t blocks = s.blocks_next();
  const size_t count = blocks * s.out_block;
  if (input.size() != s.chunk || output.size() < count) return 0;
  std::copy(input.begin(), input.end(), s.input.begin() + s.history + s.held);
  const size_t p = s.segment.size(), q = s.result.size();
  for (size_t b = 0; b < blocks; ++b) {
    const auto start = s.input.begin() + b * s.in_block;
    std::copy(start, start + p, s.segment.begin());
    s.forward->forward(s.segment, s.in_spectrum);
    // Spelled out: std::complex's operator* takes a slow NaN-checking path.
    for (size_t j = 0; j < s.bins; ++j) {
      const float ar = s.in_spectrum[j].real(), ai = s.in_spectrum[j].imag();
      const float br = s.filter[j].real(), bi = s.filter[j].imag();
      s.out_spectrum[j] = Complex(ar * br - ai * bi, ar * bi + ai * br);
    }
    // The inverse transform uses its input as scratch: clear the rest anew.
    std::fill(s.out_spectrum.begin() + s.bins, s.out_spectrum.end(), Complex{});
    s.inverse->inverse(s.out_spectrum, s.result);
    std::copy(s.result.begin() + (q - s.out_block), s.result.end(),
              output.begin() + b * s.out_block);
  }
  const size_t consumed = blocks * s.in_block;
  const size_t remaining = s.held + s.chunk - consumed;
  std::copy(s.input.begin() + consumed, s.input.begin() + consumed + s.history + remaining,
            s.input.begin());
  s.held = remaining;
  return count;
}

size_t FftResampler::process_partial_into(std::span<const float> input, std::span<float> output) {
  Impl& s = *impl_;
  if (input.size() > s.chunk) return 0;
  std::copy(input.begin(), input.end(), s.padded.begin());
  std::fill(s.padded.begin() + input.size(), s.padded.end(), 0.0f);
  return process_into(s.padded, output);
}

}  // namespace varnel::platform::resampler
