// The three views in the real window under a private Xvfb, each chosen by
// the saved settings, with a looping 440 Hz WAV: each draws below the meter
// where it should; the XY figure of sharp-cornered waves glows within its
// halo. VARNEL_KEEP_SCREENSHOTS names a folder to keep the shots in. What each view costs is bench/window_bench.sh's to measure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/tuner_state.h"
#include "app/xy_view.h"
#include "platform/gui/widgets/plot.h"
#include "pellarin_under_x.h"
#include "support/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::app::Visualization;
using varnel::test::Found;
using varnel::test::Image;
using varnel::test::Rgb;
using varnel::test::find_colour;

using varnel::test::kInTune;
constexpr Rgb kScopeTrace{173, 216, 230};

Rgb rgb_of(ImU32 c) {
  return {int((c >> IM_COL32_R_SHIFT) & 0xFF), int((c >> IM_COL32_G_SHIFT) & 0xFF),
          int((c >> IM_COL32_B_SHIFT) & 0xFF)};
}

class Views : public varnel::test::PellarinUnderX {
 protected:
  void SetUp() override {
    PellarinUnderX::SetUp();
    if (HasFatalFailure()) return;
    wav_ = write_tone();
  }

  // Starts the program on the tone with `view` saved as the chosen view.
  void start(Visualization view) {
    varnel::app::TunerState state;
    state.visualization = view;
    ASSERT_TRUE(seed_store({{std::string(varnel::app::kTunerStateKey), varnel::app::encode_tuner_state(state)}}));
    ProgramUnderX::start(kProgram, {wav_.string()}, {"PELLARIN_LOG_STYLE=never"}, "pellarin.log");
    window_ = wait_for_window("Pellarin", 30s);
    ASSERT_TRUE(window_) << log();
  }

  // Screenshots until `check` holds for one (the tone and the view need a
  // few passes to settle), at most 30 s; the last shot, kept as `name`.png
  // when VARNEL_KEEP_SCREENSHOTS is set.
  std::optional<Image> shoot_until(const std::string& name, const std::function<bool(const Image&)>& check) {
    std::optional<Image> shot;
    const auto end = std::chrono::steady_clock::now() + 30s;
    bool ok = false;
    while (!ok && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(300ms);
      shot = varnel::test::screenshot(display(), *window_, dir() / "shot.png");
      ok = shot && check(*shot);
    }
    keep_screenshot(name);
    return shot;
  }

  // The meter's bottom edge: the in-tune marker is the lowest green there is.
  static int meter_bottom(const Image& img) {
    return find_colour(img, kInTune, 0, 0, img.width, img.height).max_y;
  }

  fs::path wav_;
  std::optional<unsigned long> window_;
};

TEST_F(Views, ScopeTracesAcrossTheViewBelowTheMeter) {
  start(Visualization::Scope);
  Found trace;
  int meter = -1;
  const auto shot = shoot_until("scope", [&](const Image& img) {
    meter = meter_bottom(img);
    trace = find_colour(img, kScopeTrace, 0, 0, img.width, img.height);
    // The first snapshots may still hold the silence before the tone.
    return meter > 0 && trace.count > 300 && trace.max_y - trace.min_y > img.height / 5;
  });
  ASSERT_TRUE(shot) << log();
  ASSERT_GT(meter, 0) << "no note shown";
  EXPECT_GT(trace.count, 300);
  EXPECT_GT(trace.min_y, meter);  // only in the view's rectangle
  EXPECT_GT(trace.max_x - trace.min_x, shot->width * 9 / 10);  // left to right
  EXPECT_GT(trace.max_y - trace.min_y, shot->height / 5);       // up and down
}

TEST_F(Views, XyAddsLightCentredBelowTheMeter) {
  start(Visualization::XY);
  Found lit;
  int meter = -1;
  // Additive light: a pixel bluer than the gradient's colour on its row
  // (the gradient changes only from top to bottom; x = 2 lies off the figure).
  const auto find_lit = [&](const Image& img) {
    Found f;
    for (int y = meter + 1; y < img.height; ++y) {
      const Rgb bg = img.at(2, y);
      for (int x = 0; x < img.width; ++x) {
        const Rgb p = img.at(x, y);
        if (p.b - bg.b >= 12 && p.b - bg.b > p.r - bg.r) {
          ++f.count;
          f.min_x = std::min(f.min_x, x), f.max_x = std::max(f.max_x, x);
          f.min_y = std::min(f.min_y, y), f.max_y = std::max(f.max_y, y);
        }
      }
    }
    return f;
  };
  const auto shot = shoot_until("xy", [&](const Image& img) {
    meter = meter_bottom(img);
    if (meter <= 0) return false;
    lit = find_lit(img);
    return lit.count > 300;
  });
  ASSERT_TRUE(shot) << log();
  ASSERT_GT(meter, 0) << "no note shown";
  EXPECT_GT(lit.count, 300);
  // The sine spans 0.4 of the width about the centre.
  const int w = shot->width;
  EXPECT_NEAR((lit.min_x + lit.max_x) / 2.0, w / 2.0, w / 40.0);
  EXPECT_NEAR(lit.max_x - lit.min_x, 0.4 * w, w / 20.0);
  EXPECT_EQ(find_colour(*shot, kScopeTrace, 0, 0, w, shot->height).count, 0);
}

// One second of a wave at 48 kHz, `wave` giving the sample at a phase in
// cycles: a whole number of cycles loops without a seam.
std::vector<uint8_t> wave_wav(const std::function<double(double)>& wave, double hz) {
  constexpr uint32_t kRate = 48000;
  std::vector<int16_t> samples(kRate);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = int16_t(std::lround(12000.0 * wave(hz * double(i) / kRate)));
  return varnel::test::riff().fmt(1, 1, kRate, 16).data(varnel::test::le16_samples(samples)).bytes;
}

// What the XY figure adds to the window's gradient below the meter, pixel
// by pixel (the gradient changes only from top to bottom; x = 2 lies off
// the figure): its light, its line and the near-white spots in it.
struct Figure {
  int lit = 0, white = 0;
  int brightest = 0;          // the most blue added anywhere
  float farthest = 0.0f;      // from a lit pixel to the line, pixels
  bool any_far_halo = false;  // a lit pixel 7 pixels or more from the line
};

// `ridge`: how much more blue the plain line adds at its middle than two
// pixels to either side of it, across or along the rows.
Figure measure_figure(const Image& img, int top, int ridge) {
  const auto blue = [&](int x, int y) {
    x = std::clamp(x, 0, img.width - 1);
    return img.at(x, y).b - img.at(2, y).b;
  };
  std::vector<std::pair<int, int>> light, line;
  Figure f;
  for (int y = top + 2; y + 2 < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const Rgb p = img.at(x, y), bg = img.at(2, y);
      const int here = p.b - bg.b;
      f.white += p.r >= 200 && p.g >= 200 && p.b >= 200;
      if (here < 2 || here < p.r - bg.r) continue;
      ++f.lit;
      f.brightest = std::max(f.brightest, here);
      light.emplace_back(x, y);
      const bool across = here - blue(x - 2, y) >= ridge && here - blue(x + 2, y) >= ridge;
      const bool along = here - blue(x, y - 2) >= ridge && here - blue(x, y + 2) >= ridge;
      if (across || along) line.emplace_back(x, y);
    }
  }
  for (const auto& [x, y] : light) {
    int nearest = 1 << 30;
    for (const auto& [lx, ly] : line) nearest = std::min(nearest, (lx - x) * (lx - x) + (ly - y) * (ly - y));
    const float d = std::sqrt(static_cast<float>(nearest));
    f.farthest = std::max(f.farthest, d);
    f.any_far_halo |= d >= 7.0f;
  }
  return f;
}

TEST_F(Views, XyFigureOfEveryWaveGlowsWithinItsHaloWithoutWhiteSpots) {
  // Sharp turns (the square's corners, the sawtooth's drop, the loops of a
  // strong second partial), and the steady sine the halo was measured on.
  struct Case {
    const char* name;
    double hz;
    std::function<double(double)> wave;
  };
  const auto sine = [](double c) { return std::sin(2 * M_PI * c); };
  const Case cases[] = {
      {"square", 196, [](double c) { return c - std::floor(c) < 0.5 ? 0.9 : -0.9; }},
      {"sawtooth", 196, [](double c) { return 1.8 * (c - std::floor(c)) - 0.9; }},
      {"partials", 223, [&](double c) { return 0.45 * sine(c) + 0.45 * sine(2 * c + 0.3); }},
      {"sine", 440, [&](double c) { return 0.9 * sine(c); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A third of one pass of the line at its middle (the plain colour, a
    // tenth of the halo's) stands out of the halo's slopes about it.
    const float b = varnel::app::xy_brightness(1.0f, static_cast<float>(c.hz));
    const int one_pass = varnel::app::xy_color(varnel::app::kXyPlainLinear, b).b +
                         varnel::app::xy_color(varnel::app::kXyHaloLinear, b).b / 10;
    varnel::test::write_file(wav_, wave_wav(c.wave, c.hz));
    start(Visualization::XY);
    // The meter and the labels lie in the upper 45 % of the window.
    Figure worst;
    std::vector<float> farthest;  // per shot
    int shots = 0;
    std::optional<std::chrono::steady_clock::time_point> shown;
    const auto shot = shoot_until(std::string("xy_") + c.name, [&](const Image& img) {
      const Figure f = measure_figure(img, img.height * 45 / 100, one_pass / 3);
      // Five shots in a row, from two seconds after the figure first shows
      // on: it fades in over ten frames, which a busy machine draws slowly.
      if (!shown && f.lit >= 3000) shown = std::chrono::steady_clock::now();
      if (!shown || std::chrono::steady_clock::now() - *shown < 2s) return false;
      worst.lit = std::max(worst.lit, f.lit);
      worst.white = std::max(worst.white, f.white);
      worst.brightest = std::max(worst.brightest, f.brightest);
      farthest.push_back(f.farthest);
      worst.any_far_halo |= f.any_far_halo;
      return ++shots == 5;
    });
    ASSERT_TRUE(shot) << log();
    ASSERT_EQ(shots, 5);
    // Where several turns meet at a corner, their lines add up: a pixel or
    // two may come near white there (before the strokes' coverage was
    // computed per pixel, one did in a frame at times); a spot of them is a
    // fault (folded triangles lit eight or nine a frame).
    EXPECT_LE(worst.white, 2);
    // The halo reaches 10 pixels from the line, and a pixel's rounding. The
    // worst shot of the five is left out: a screenshot taken between two of
    // a frame's partial copies shows parts of two frames, whose halos and
    // lines do not meet. The faults this guards against (rays from folded
    // turns) showed in most frames.
    std::sort(farthest.begin(), farthest.end());
    EXPECT_LE(farthest[farthest.size() - 2], varnel::app::kXyHaloFeatherPx + 2.5f)
        << "farthest per shot, sorted: " << ::testing::PrintToString(farthest);
    EXPECT_TRUE(worst.any_far_halo) << "the halo keeps its width";
    if (std::string(c.name) == "sine") {
      // At 440 Hz, b = 0.227: no dimmer than one pass of the line.
      EXPECT_GE(worst.brightest, one_pass - 3);
    }
  }
}

TEST_F(Views, AnalysisShowsFiveCurvesAndTheirLegend) {
  start(Visualization::Analysis);
  int meter = -1;
  std::vector<int> counts;
  const auto shot = shoot_until("analysis", [&](const Image& img) {
    meter = meter_bottom(img);
    counts.clear();
    bool all = meter > 0;
    for (size_t k = 0; k < 5; ++k) {
      counts.push_back(
          find_colour(img, rgb_of(varnel::platform::gui::plot_line_color(k)), 0, meter + 1, img.width, img.height, 4)
              .count);
      all = all && counts.back() >= 20;
    }
    return all;
  });
  ASSERT_TRUE(shot) << log();
  ASSERT_GT(meter, 0) << "no note shown";
  for (size_t k = 0; k < 5; ++k) EXPECT_GE(counts[k], 20) << "palette colour " << k;

  // The legend in the plot's top-right corner lists the names sorted.
  const int w = shot->width;
  const std::string legend = varnel::test::read_text(dir() / "shot.png", w / 2, meter, w / 2, 200, 200, 6);
  std::vector<std::string> lines;
  std::istringstream in(legend);
  // Curves behind the legend may read as stray marks around a name.
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && !std::isalpha(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  const std::vector<std::string> want = {"Harmonic Sum", "Harmonic Sum Max", "Harmonic Sum Max Sub",
                                         "Processed Spectrum", "Spectrum"};
  ASSERT_GE(lines.size(), want.size()) << legend;
  // Each line ends with its name.
  size_t found = 0;
  for (const std::string& line : lines) {
    if (found < want.size() && line.size() >= want[found].size() &&
        line.compare(line.size() - want[found].size(), std::string::npos, want[found]) == 0)
      ++found;
  }
  EXPECT_EQ(found, want.size()) << legend;
}

}  // namespace
