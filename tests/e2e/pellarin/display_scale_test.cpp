// The real program on a desktop of scale 2 and 1.5 (Xvfb at that dpi, and
// Xft.dpi in the X resources, where GNOME and KDE set it): every size is in
// points. The saved 800 x 800 window opens at 800 x 800 points in pixels, its
// picture is the scale-1 picture at that size, the note label is that much
// larger and its text as sharp as at scale 1 (rasterised at its size, not a
// scaled bitmap), and the About window has 400 x 400 points. A size saved at
// scale 2 is restored in points at scale 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/window/gui.h"
#include "platform/store/store.h"
#include "pellarin_under_x.h"

namespace {

namespace fs = std::filesystem;
namespace gui = varnel::platform::gui;
namespace store = varnel::platform::store;
using namespace std::chrono_literals;
using varnel::test::Found;
using varnel::test::Image;
using varnel::test::Rgb;

using varnel::test::kInTune;

// What one run shows: the settled screenshot and the note label's box.
struct Face {
  Image shot;
  Found label;
};

// The mean width of the label's soft edges in pixels: along rows and along
// columns through its box, the runs of pixels between the background and the
// label's full green. A glyph rasterised at its size has edges about a pixel
// wide at any size; a bitmap scaled up has them as wide as the scale.
double edge_width(const Face& f) {
  const Found& b = f.label;
  const auto coverage = [&](int x, int y) {
    const Rgb p = f.shot.at(x, y);
    return (p.g - p.b) / double(kInTune.g - kInTune.b);  // the gradient is grey: g - b is the label's alone
  };
  long runs = 0, pixels = 0;
  const auto scan = [&](auto&& at, int length) {
    int run = 0;
    bool from_edge = false;  // the run started next to background or full green
    for (int i = 0; i < length; ++i) {
      const double c = at(i);
      if (c > 0.1 && c < 0.9) {
        ++run;
        continue;
      }
      if (run > 0 && from_edge) ++runs, pixels += run;
      run = 0;
      from_edge = true;
    }
  };
  for (int y = b.min_y; y <= b.max_y; ++y) scan([&](int i) { return coverage(b.min_x - 2 + i, y); }, b.max_x - b.min_x + 5);
  for (int x = b.min_x; x <= b.max_x; ++x) scan([&](int i) { return coverage(x, b.min_y - 2 + i); }, b.max_y - b.min_y + 5);
  return runs ? double(pixels) / double(runs) : 0.0;
}

// The image reduced by an integer or half-integer factor to `w` x `h`, each
// pixel the mean of the area it covers.
Image reduced(const Image& img, int w, int h) {
  Image out{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 3)};
  const double fx = double(img.width) / w, fy = double(img.height) / h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum[3] = {0, 0, 0}, weight = 0;
      for (int sy = int(y * fy); sy < std::min(img.height, int(std::ceil((y + 1) * fy))); ++sy)
        for (int sx = int(x * fx); sx < std::min(img.width, int(std::ceil((x + 1) * fx))); ++sx) {
          const double wx = std::min<double>(sx + 1, (x + 1) * fx) - std::max<double>(sx, x * fx);
          const double wy = std::min<double>(sy + 1, (y + 1) * fy) - std::max<double>(sy, y * fy);
          const Rgb p = img.at(sx, sy);
          sum[0] += p.r * wx * wy, sum[1] += p.g * wx * wy, sum[2] += p.b * wx * wy;
          weight += wx * wy;
        }
      for (int k = 0; k < 3; ++k) out.rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + k] = uint8_t(std::lround(sum[k] / weight));
    }
  return out;
}

int difference(Rgb a, Rgb b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

// No edge through the pixel at (x, y): its neighbours all look like it.
bool flat(const Image& img, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (difference(img.at(x + dx, y + dy), img.at(x, y)) > 24) return false;
  return true;
}

class DisplayScale : public varnel::test::PellarinUnderX {
 protected:
  // Room for a window of 800 x 800 points at scale 2.
  DisplayScale() : PellarinUnderX("2000x1800x24", {"-dpi", std::to_string(kServerDpi)}) {}

  static constexpr int kServerDpi = 192;

  void SetUp() override {
    PellarinUnderX::SetUp();
    if (HasFatalFailure()) return;
    wav_ = write_tone().string();
  }

  // The desktop's scale, as GNOME and KDE give it on X11.
  void set_desktop_dpi(int dpi) {
    const fs::path resources = dir() / "resources";
    std::ofstream(resources) << "Xft.dpi: " << dpi << "\n";
    x("xrdb -merge " + resources.string());
    ASSERT_EQ(x("xrdb -query"), "Xft.dpi:\t" + std::to_string(dpi));
  }

  // Starts the program on the tone and waits until "A4" has settled in
  // green (the same box in two shots in a row).
  std::optional<Face> settled_face(unsigned long window) {
    auto shots = screenshots(window);
    Face face;
    Found last;
    int settled = 0;
    for (const auto end = std::chrono::steady_clock::now() + 60s; settled < 2 && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(300ms);
      const auto shot = shots.take();
      if (!shot) continue;
      face.shot = *shot;
      face.label = find_colour(*shot, kInTune, 0, 0, shot->width, shot->height / 2);
      const bool same = face.label.count > 2000 && face.label.min_x == last.min_x && face.label.max_x == last.max_x &&
                        face.label.min_y == last.min_y && face.label.max_y == last.max_y;
      settled = same ? settled + 1 : 0;
      last = face.label;
    }
    if (settled < 2) return std::nullopt;
    return face;
  }

  // A run at Xft.dpi `dpi` with the window saved at 800 x 800 points: its
  // size in pixels and its face.
  std::optional<Face> run_at(int dpi, int expected_side) {
    set_desktop_dpi(dpi);
    // The store with only the window's saved geometry.
    EXPECT_TRUE(seed_store({{gui::kWindowKey, "0 0 800 800"}}));
    start(kProgram, {wav_}, {"PELLARIN_LOG_STYLE=never"});
    const auto window = wait_for_window();
    EXPECT_TRUE(window) << log();
    if (!window) return std::nullopt;
    EXPECT_EQ(window_size(*window), std::make_pair(expected_side, expected_side)) << "at Xft.dpi " << dpi;
    auto face = settled_face(*window);
    EXPECT_TRUE(face) << "no settled in-tune label at Xft.dpi " << dpi << "\n" << log();
    window_ = *window;
    return face;
  }

  void compare_with_scale_one(int dpi, double scale) {
    const auto one = run_at(96, 800);
    ASSERT_TRUE(one);
    stop();
    const int side = int(std::lround(800 * scale));
    const auto scaled = run_at(dpi, side);
    ASSERT_TRUE(scaled);

    // The note label: its box that much larger, within 10 %.
    const auto width = [](const Found& f) { return double(f.max_x - f.min_x + 1); };
    const auto height = [](const Found& f) { return double(f.max_y - f.min_y + 1); };
    EXPECT_NEAR(width(scaled->label) / width(one->label), scale, 0.1 * scale);
    EXPECT_NEAR(height(scaled->label) / height(one->label), scale, 0.1 * scale);

    // As sharp as at scale 1: its edges as many pixels wide, not `scale` times.
    const double edge_one = edge_width(*one), edge_scaled = edge_width(*scaled);
    ASSERT_GT(edge_one, 0.0);
    // (A bitmap scaled up would have them `scale` times as wide.)
    EXPECT_LT(edge_scaled, edge_one * (1 + (scale - 1) / 2)) << "scale 1: " << edge_one << " px, scaled: " << edge_scaled << " px";

    // The picture is the scale-1 one at that size: reduced to 800 x 800, it
    // differs from it along the edges of what is drawn (an edge a fraction of
    // a pixel away), and where either picture is flat only by the small text
    // of the settings row, hinted at another size and so a pixel wider or
    // narrower here and there (some 200 pixels at scale 2).
    const Image back = reduced(scaled->shot, 800, 800);
    long far = 0;
    double total = 0;
    for (int y = 1; y < 799; ++y)
      for (int x = 1; x < 799; ++x) {
        const int d = difference(back.at(x, y), one->shot.at(x, y));
        total += d;
        far += d > 48 && (flat(back, x, y) || flat(one->shot, x, y));
      }
    EXPECT_LT(total / (798.0 * 798.0), 2.0);
    EXPECT_LT(far, 800 * 800 / 1000) << "pixels unlike the scale-1 picture away from its edges";

    // The About window: 400 x 400 points. The information button sits 8
    // points in from the right edge, in a row about 20 points high.
    const auto about = open_about(window_, int((800 - 15) * scale), int(10 * scale));
    ASSERT_TRUE(about) << "no About window\n" << log();
    const int about_side = int(std::lround(400 * scale));
    EXPECT_EQ(window_size(*about), std::make_pair(about_side, about_side));
  }

  std::string wav_;
  unsigned long window_ = 0;
};

TEST_F(DisplayScale, AtScaleTwoTheWindowIsTheScaleOnePictureAtTwiceTheSize) { compare_with_scale_one(192, 2.0); }

TEST_F(DisplayScale, AtScaleOneAndAHalfTheWindowIsTheScaleOnePictureAtThatSize) { compare_with_scale_one(144, 1.5); }

TEST_F(DisplayScale, ASizeSavedAtScaleTwoIsRestoredInPointsAtScaleOne) {
  set_desktop_dpi(192);
  start(kProgram, {wav_}, {"PELLARIN_LOG_STYLE=never"});
  auto window = wait_for_window();
  ASSERT_TRUE(window) << log();
  // 900 x 500 points.
  x("xdotool windowsize " + std::to_string(*window) + " 1800 1000");
  for (const auto end = std::chrono::steady_clock::now() + 20s;
       window_size(*window) != std::make_pair(1800, 1000) && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(100ms);
  ASSERT_EQ(window_size(*window), std::make_pair(1800, 1000));
  std::this_thread::sleep_for(500ms);  // the program has taken the new size in
  ASSERT_TRUE(close_window(*window));
  ASSERT_EQ(wait_exit(30s), 0) << log();
  auto store = store::Storage::load(store_path());
  ASSERT_TRUE(store.ok());
  const std::string saved = store->get(gui::kWindowKey).value_or("");
  EXPECT_TRUE(saved.ends_with(" 900 500")) << saved;

  set_desktop_dpi(96);
  start(kProgram, {wav_}, {"PELLARIN_LOG_STYLE=never"});
  window = wait_for_window();
  ASSERT_TRUE(window) << log();
  EXPECT_EQ(window_size(*window), std::make_pair(900, 500));
}

}  // namespace
