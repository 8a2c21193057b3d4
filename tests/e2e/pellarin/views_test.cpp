// The three views in the real window under a private Xvfb, each chosen by
// the saved settings, with a looping 440 Hz WAV: each draws below the meter
// where it should. VARNEL_KEEP_SCREENSHOTS names a folder to keep the shots
// in. What each view costs is bench/window_bench.sh's to measure.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/tuner_state.h"
#include "platform/gui/plot.h"
#include "platform/gui/store.h"
#include "support/program_under_x.h"
#include "support/wav_writer.h"
#include "support/x_session.h"
#include "support/screenshot.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::app::Visualization;
using varnel::test::Found;
using varnel::test::Image;
using varnel::test::Rgb;
using varnel::test::find_colour;

const std::string kProgram = std::string(VARNEL_BINARY_DIR) + "/pellarin";
constexpr Rgb kInTune{189, 255, 97};
constexpr Rgb kScopeTrace{173, 216, 230};

Rgb rgb_of(ImU32 c) {
  return {int((c >> IM_COL32_R_SHIFT) & 0xFF), int((c >> IM_COL32_G_SHIFT) & 0xFF),
          int((c >> IM_COL32_B_SHIFT) & 0xFF)};
}

class Views : public varnel::test::ProgramUnderX {
 protected:
  void SetUp() override {
    ProgramUnderX::SetUp();
    if (HasFatalFailure()) return;
    dir_ = dir();
    wav_ = dir_ / "tone.wav";
    // One second of 440 cycles loops without a seam.
    const auto bytes = varnel::test::sine_wav16(440.0, 44100, 44100);
    std::ofstream(wav_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  // Starts the program on the tone with `view` saved as the chosen view.
  void start(Visualization view) {
    varnel::app::TunerState state;
    state.visualization = view;
    varnel::platform::gui::Storage store;
    store.set(varnel::app::kTunerStateKey, varnel::app::encode_tuner_state(state));
    ASSERT_TRUE(store.write(varnel::platform::gui::store_file(user().data() / "pellarin")).ok());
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
      shot = varnel::test::screenshot(display(), *window_, dir_ / "shot.png");
      ok = shot && check(*shot);
    }
    keep_screenshot(name);
    return shot;
  }

  // The meter's bottom edge: the in-tune marker is the lowest green there is.
  static int meter_bottom(const Image& img) {
    return find_colour(img, kInTune, 0, 0, img.width, img.height).max_y;
  }

  fs::path dir_, wav_;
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
  const std::string legend = varnel::test::read_text(dir_ / "shot.png", w / 2, meter, w / 2, 200, 200, 6);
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
