#include "platform/resampler/fft_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "support/alloc_counter.h"

using varnel::platform::resampler::FftResampler;

namespace {

std::unique_ptr<FftResampler> make(uint32_t from, uint32_t to, size_t chunk = 256) {
  auto r = FftResampler::create(from, to, chunk);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  return std::move(r).value();
}

// Feeds `input` chunk by chunk (the tail zero-padded) and returns all output.
std::vector<float> run(FftResampler& r, const std::vector<float>& input) {
  const size_t n = r.input_frames_next();
  std::vector<float> out, area(r.output_frames_max());
  for (size_t at = 0; at < input.size(); at += n) {
    const size_t take = std::min(n, input.size() - at);
    std::span<const float> piece(input.data() + at, take);
    const size_t got = take == n ? r.process_into(piece, area) : r.process_partial_into(piece, area);
    out.insert(out.end(), area.begin(), area.begin() + got);
  }
  return out;
}

std::vector<float> sine(double freq, double rate, size_t count, double amplitude = 0.5) {
  std::vector<float> x(count);
  for (size_t i = 0; i < count; ++i)
    x[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * freq * i / rate));
  return x;
}

struct Fit {
  double amplitude;  // of the tone at the fitted frequency
  double phase;      // radians, of sin(w t + phase) at index 0
  double residual;   // RMS of everything else
  std::vector<float> rest;  // y with the tone removed, over the window
};

// Least-squares fit of a sin(w i) + b cos(w i) over [begin, end).
Fit fit(const std::vector<float>& y, double freq, double rate, size_t begin, size_t end) {
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (size_t i = begin; i < end; ++i) {
    const double w = 2.0 * M_PI * freq * i / rate;
    const double s = std::sin(w), c = std::cos(w);
    ss += s * s, cc += c * c, sc += s * c, ys += y[i] * s, yc += y[i] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double err = 0;
  std::vector<float> rest(y.size(), 0.0f);
  for (size_t i = begin; i < end; ++i) {
    const double w = 2.0 * M_PI * freq * i / rate;
    const double e = y[i] - a * std::sin(w) - b * std::cos(w);
    rest[i] = static_cast<float>(e);
    err += e * e;
  }
  return {std::hypot(a, b), std::atan2(b, a), std::sqrt(err / (end - begin)), std::move(rest)};
}

double db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace

TEST(FftResampler, BlockSizesAndLargestOutput) {
  struct Case { uint32_t from, to; size_t bi, bo; };
  for (auto c : {Case{44100, 48000, 294, 320}, Case{48000, 44100, 320, 294},
                 Case{96000, 48000, 256, 128}, Case{8000, 48000, 256, 1536}}) {
    auto r = make(c.from, c.to);
    EXPECT_EQ(r->input_frames_next(), 256u);
    EXPECT_EQ(r->input_block(), c.bi) << c.from << "->" << c.to;
    EXPECT_EQ(r->output_block(), c.bo) << c.from << "->" << c.to;
    EXPECT_EQ(r->output_frames_max(), c.bo);  // ceil(256 / Bi) = 1 block
    EXPECT_EQ(r->held(), 0u);
  }
  // The blocks grow with the chunk: k = 7 for 1024 samples.
  auto big = make(44100, 48000, 1024);
  EXPECT_EQ(big->input_block(), 1029u);
  EXPECT_EQ(big->output_frames_max(), 1120u);
}

TEST(FftResampler, RefusesZeroRatesAndAnEmptyChunk) {
  auto a = FftResampler::create(0, 48000, 256);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().message(),
            "Input and output sample rates must both be > 0. Provided input: 0, provided output: 48000");
  auto b = FftResampler::create(44100, 0, 256);
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error().message(),
            "Input and output sample rates must both be > 0. Provided input: 44100, provided output: 0");
  auto c = FftResampler::create(44100, 48000, 0);
  ASSERT_FALSE(c.ok());
  EXPECT_FALSE(c.error().message().empty());
  // Blocks of billions of samples are refused rather than allocated.
  EXPECT_FALSE(FftResampler::create(4294967291u, 1, 256).ok());
}

// check() answers as create() would, with the same text, without building.
TEST(FftResampler, CheckAgreesWithCreate) {
  for (uint32_t from : {0u, 1u, 10u, 27u, 28u, 30u, 8000u, 44100u, 96000u, 4294967291u}) {
    auto checked = FftResampler::check(from, 48000, 1024);
    auto made = FftResampler::create(from, 48000, 1024);
    ASSERT_EQ(checked.ok(), made.ok()) << from;
    if (!made.ok()) {
      EXPECT_EQ(checked.error().message(), made.error().message()) << from;
    }
  }
  // The lowest rates give too large blocks.
  EXPECT_FALSE(FftResampler::check(27, 48000, 1024).ok());
  EXPECT_TRUE(FftResampler::check(28, 48000, 1024).ok());
}

// The long design of an odd ratio asks to stop all along; a yes there gives
// no converter at once.
TEST(FftResampler, AStopDuringTheDesignGivesNoConverter) {
  size_t asked = 0;
  auto whole = FftResampler::create_unless_stopped(47999, 48000, 1024, [&] { return ++asked, false; });
  ASSERT_TRUE(whole && whole->ok() && whole->value());
  const size_t all = asked;
  EXPECT_GT(all, 100u);  // about 190 asks for ~48000 bins
  for (size_t stop_at : {size_t{1}, all / 2, all}) {
    asked = 0;
    auto stopped = FftResampler::create_unless_stopped(47999, 48000, 1024, [&] { return ++asked == stop_at; });
    EXPECT_FALSE(stopped.has_value()) << stop_at;
    EXPECT_EQ(asked, stop_at);
  }
}

TEST(FftResampler, OutputCountsFollowTheHeldSamples) {
  auto r = make(44100, 48000);
  const std::vector<size_t> counts{0, 320, 320, 320, 320, 320, 320, 0, 320};
  const std::vector<size_t> held{256, 218, 180, 142, 104, 66, 28, 284, 246};
  std::vector<float> chunk(256, 0.1f), area(320, -1.0f);
  for (size_t i = 0; i < counts.size(); ++i) {
    EXPECT_EQ(r->output_frames_next(), counts[i]) << i;
    EXPECT_EQ(r->process_into(chunk, area), counts[i]) << i;
    EXPECT_EQ(r->held(), held[i]) << i;
  }
}

TEST(FftResampler, WrongSizesConvertNothingAndAllocateNothing) {
  auto r = make(44100, 48000);
  std::vector<float> chunk(256, 0.0f), small(319), area(320);
  r->process_into(chunk, area);  // H = 256, the next call yields 320
  EXPECT_EQ(r->process_into(chunk, small), 0u);
  EXPECT_EQ(r->process_into(std::span<const float>(chunk).first(255), area), 0u);
  std::vector<float> too_long(257);
  EXPECT_EQ(r->process_partial_into(too_long, area), 0u);
  EXPECT_EQ(r->held(), 256u);
  varnel::test::AllocationCounter counter;
  for (int i = 0; i < 50; ++i) {
    r->process_into(chunk, area);
    r->process_partial_into(std::span<const float>(chunk).first(10), area);
  }
  EXPECT_EQ(counter.count(), 0u);
}

TEST(FftResampler, PartialChunkIsTheChunkPaddedWithZeros) {
  auto a = make(48000, 44100), b = make(48000, 44100);
  auto x = sine(1000, 48000, 256 * 3 + 100);
  std::vector<float> oa(294), ob(294);
  for (int c = 0; c < 3; ++c) {
    std::span<const float> piece(x.data() + c * 256, 256);
    ASSERT_EQ(a->process_into(piece, oa), b->process_into(piece, ob));
  }
  std::vector<float> padded(x.begin() + 768, x.end());
  padded.resize(256, 0.0f);
  const size_t na = a->process_partial_into(std::span<const float>(x).subspan(768), oa);
  const size_t nb = b->process_into(padded, ob);
  ASSERT_EQ(na, nb);
  EXPECT_GT(na, 0u);
  for (size_t i = 0; i < na; ++i) EXPECT_EQ(oa[i], ob[i]) << i;
  EXPECT_EQ(a->held(), b->held());
}

// Tones of the audible band come out at their level, delayed by exactly the
// reported delay, with everything else (images, aliases, block-edge errors)
// at least 80 dB down.
TEST(FftResampler, PassBandIsFlatCleanAndEquallyDelayed) {
  struct Ratio { uint32_t from, to; double top; };
  for (auto ratio : {Ratio{44100, 48000, 20000}, Ratio{48000, 44100, 20000},
                     Ratio{96000, 48000, 20000}, Ratio{48000, 96000, 20000},
                     Ratio{22050, 48000, 10000}, Ratio{8000, 48000, 3600}}) {
    for (double f : {50.0, 997.0, 5000.0, 12345.0, 17000.0, 19000.0, 20000.0}) {
      if (f > ratio.top) continue;
      auto r = make(ratio.from, ratio.to);
      const double amp = 0.5;
      auto y = run(*r, sine(f, ratio.from, ratio.from / 2, amp));
      // Two windows at different offsets against the blocks: same level,
      // same phase (the delay does not move along the stream).
      const size_t skip = 2 * r->output_delay() + 2 * r->output_block();
      // The last outputs hold the decay after the input's end: left out.
      const size_t len = (y.size() - 2 * skip) / 2;
      for (size_t w = 0; w < 2; ++w) {
        const size_t begin = skip + w * len + w * 37;
        Fit got = fit(y, f, ratio.to, begin, begin + len - 37);
        const std::string what = std::to_string(ratio.from) + "->" + std::to_string(ratio.to) +
                                 " at " + std::to_string(f) + " Hz, window " + std::to_string(w);
        EXPECT_LT(std::abs(db(got.amplitude / amp)), 0.1) << what;
        EXPECT_LT(db(got.residual * std::sqrt(2.0) / amp), -80.0) << what;
        // sin(w (i - d)) has the phase -w d.
        const double expected = -2.0 * M_PI * f * r->output_delay() / ratio.to;
        const double diff = std::remainder(got.phase - expected, 2.0 * M_PI);
        EXPECT_LT(std::abs(diff), 1e-3) << what;
      }
    }
  }
}

TEST(FftResampler, TonesAboveTheLowerNyquistLeaveNoImageOrAlias) {
  // 44100 -> 48000: a tone near the top of the input band passes (attenuated
  // by the transition band), its image at 44100 - f must not appear.
  for (double f : {20500.0, 21000.0, 21500.0, 22000.0}) {
    auto r = make(44100, 48000);
    auto y = run(*r, sine(f, 44100, 44100, 0.5));
    const size_t skip = 4 * r->output_delay() + 2 * r->output_block();
    Fit tone = fit(y, f, 48000, skip, y.size() - 1000);
    // Fitted on what the tone leaves, so the tone's own leakage over the
    // finite window does not count as an image.
    Fit image = fit(tone.rest, 44100 - f, 48000, skip, y.size() - 1000);
    EXPECT_LT(db(image.amplitude / 0.5), -80.0) << f;
    // Whatever is not the tone itself is noise of the conversion.
    EXPECT_LT(db(tone.residual * std::sqrt(2.0) / 0.5), -80.0) << f;
  }
  // 48000 -> 44100: a tone above 22050 Hz has no place in the output.
  for (double f : {22200.0, 22500.0, 23000.0, 23900.0}) {
    auto r = make(48000, 44100);
    auto y = run(*r, sine(f, 48000, 48000, 0.5));
    const size_t skip = 4 * r->output_delay() + 2 * r->output_block();
    double energy = 0;
    for (size_t i = skip; i < y.size() - 1000; ++i) energy += double(y[i]) * y[i];
    const double rms = std::sqrt(energy / (y.size() - 1000 - skip));
    EXPECT_LT(db(rms * std::sqrt(2.0) / 0.5), -80.0) << f;
  }
}

// A click anywhere in a block comes out as the same kernel at the same
// delay: its spectrum has unit gain and exactly the linear phase of
// click position + reported delay, at every audible frequency.
TEST(FftResampler, ClickDelayDoesNotDependOnItsPosition) {
  for (size_t at : {300u, 333u, 401u, 587u, 1000u}) {
    auto r = make(44100, 48000);
    std::vector<float> x(4096, 0.0f);
    x[at] = 1.0f;
    auto y = run(*r, x);
    const double t = at / 44100.0 + r->output_delay() / 48000.0;
    for (double f : {100.0, 3000.0, 9000.0, 15000.0, 19500.0}) {
      std::complex<double> sum;
      for (size_t m = 0; m < y.size(); ++m)
        sum += double(y[m]) * std::polar(1.0, -2.0 * M_PI * f * m / 48000.0);
      sum *= std::polar(1.0, 2.0 * M_PI * f * t) * (44100.0 / 48000.0);
      EXPECT_LT(std::abs(db(std::abs(sum))), 0.1) << at << " " << f;
      EXPECT_LT(std::abs(std::arg(sum)), 1e-3) << at << " " << f;
    }
  }
}
