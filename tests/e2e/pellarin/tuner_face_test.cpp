// The tuner's face in the real window under a private Xvfb: a looping 440 Hz
// WAV shows "A4" large in the in-tune green, "440.0 hz" below it, and the
// meter's marker at the centre; a close request then ends the program with 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pellarin_under_x.h"
#include "support/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::test::Found;
using varnel::test::Image;
using varnel::test::Rgb;
using varnel::test::find_colour;
using varnel::test::read_file;

using varnel::test::kInTune;

// VARNEL_KEEP_SCREENSHOTS names a folder to keep each test's last
// screenshot in, under the test's name.
class TunerFace : public varnel::test::PellarinUnderX {};

TEST_F(TunerFace, A440ToneShowsA4InTuneWithTheMarkerAtTheCentre) {
  const varnel::test::Xvfb& x = x_server();
  const auto wav = write_tone();

  const fs::path log = dir() / "pellarin.log";
  start(kProgram, {wav.string()}, {"PELLARIN_LOG_STYLE=never"}, log.filename());
  const auto window = varnel::test::wait_for_window(x.display(), "Pellarin", 30s);
  ASSERT_TRUE(window) << read_file(log) << "\n" << read_file(dir() / "xvfb.log");

  // Poll until the note has settled: the in-tune label stays for two shots
  // in a row (the first passes may still be on their way to the tone).
  varnel::test::Screenshots shots(dir(), x.display(), *window);
  std::optional<Image> shot;
  Found label;
  int settled = 0;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (settled < 2 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(300ms);
    shot = shots.take();
    if (!shot) continue;
    label = find_colour(*shot, kInTune, 0, 0, shot->width, shot->height / 2);
    settled = label.count > 2000 ? settled + 1 : 0;
  }
  ASSERT_TRUE(shot) << "no screenshot";
  ASSERT_EQ(settled, 2) << "no in-tune label; green pixels: " << label.count << "\n" << read_file(log);
  const int w = shot->width, h = shot->height;

  // "A4" large: a green block some 200 points tall, centred, in the upper part.
  const int label_height = label.max_y - label.min_y + 1;
  EXPECT_GT(label_height, h / 6) << label.min_y << ".." << label.max_y;
  EXPECT_NEAR((label.min_x + label.max_x) / 2.0, w / 2.0, w / 20.0);
  EXPECT_GT(label.min_y, 20);  // below the settings row
  EXPECT_EQ(shots.read_line(w / 4, label.min_y - 20, w / 2, label_height + 40, 50), "A4");

  // "440.0 hz" right below it, in the text colour, not in green.
  // A few pixels clear of the label: its faint anti-aliased edge would
  // read as a stray mark.
  const int freq_top = label.max_y + 4, freq_height = h / 8;
  EXPECT_EQ(shots.read_line(0, freq_top, w, freq_height, 50), "440.0 hz");
  EXPECT_EQ(find_colour(*shot, kInTune, 0, freq_top, w, freq_top + freq_height).count, 0);

  // The marker: a green column of 4 points at the horizontal centre, below
  // the frequency, running through the meter's line.
  const Found marker = find_colour(*shot, kInTune, 0, freq_top + freq_height, w, h);
  ASSERT_GT(marker.count, 0);
  EXPECT_NEAR((marker.min_x + marker.max_x) / 2.0, w / 2.0, 2.0);
  EXPECT_LE(marker.max_x - marker.min_x + 1, 6);
  EXPECT_GT(marker.max_y - marker.min_y + 1, h / 10);
  // Its column is green all the way down: nothing else of that colour.
  EXPECT_GE(marker.count, (marker.max_y - marker.min_y + 1) * 3);

  ASSERT_TRUE(varnel::test::send_close_request(x.display(), *window));
  const int status = wait_exit(30s);
  EXPECT_EQ(status, 0) << read_file(log);
}

// The share of the pixels of row y, from x0 to x1, near `colour`.
double row_share(const Image& img, int y, int x0, int x1, Rgb colour, int tolerance = 2) {
  return double(find_colour(img, colour, x0, y, x1, y + 1, tolerance).count) / double(x1 - x0);
}

// The pixels of a region, row by row.
std::vector<uint8_t> region(const Image& img, int x0, int y0, int x1, int y1) {
  std::vector<uint8_t> out;
  for (int y = y0; y < y1; ++y)
    out.insert(out.end(), img.rgb.begin() + (size_t(y) * size_t(img.width) + size_t(x0)) * 3,
               img.rgb.begin() + (size_t(y) * size_t(img.width) + size_t(x1)) * 3);
  return out;
}

// The "ℹ" button at the right end of the settings row opens the About window:
// a second native window of 400 x 400 titled "About" on the panel fill,
// showing the version and the licence section. The separator and the link's
// underline are one pixel row each in their own colours; the section's header
// looks like a widget at rest, under the pointer and pressed, never in the
// selection fill. A close request closes the window and leaves the program
// running, and opened again it shows the licences scrolled as they were.
TEST_F(TunerFace, InfoButtonOpensTheAboutWindow) {
  const varnel::test::Xvfb& x = x_server();
  const fs::path log = dir() / "pellarin.log";
  start(kProgram, {}, {"PELLARIN_LOG_STYLE=never"}, log.filename());
  const auto window = varnel::test::wait_for_window(x.display(), "Pellarin", 30s);
  ASSERT_TRUE(window) << read_file(log);

  // The button's middle: 8 points in from the right edge and half its width
  // more, in a row about 20 points high.
  const std::string xdotool = "DISPLAY=" + x.display() + " xdotool ";
  auto about = open_about(*window, 785, 10);
  ASSERT_TRUE(about) << "no About window\n" << read_file(log);
  EXPECT_EQ(varnel::test::window_size(x.display(), *about), std::make_pair(400, 400));
  // Pointer actions in the About window.
  const auto in_about = [&](const std::string& action) {
    const std::string w = std::to_string(*about);
    varnel::test::shell(xdotool + "windowfocus " + w + " 2>&1 && sleep 0.2 && " + xdotool + action + " 2>&1");
  };
  const auto at = [&](int px, int py) {
    return "mousemove --window " + std::to_string(*about) + " " + std::to_string(px) + " " + std::to_string(py);
  };
  in_about(at(200, 395));  // on the empty panel below the collapsed section

  // Poll until the contents are drawn (the first frame may still be empty).
  varnel::test::Screenshots about_shots(dir(), x.display(), *about);
  std::optional<Image> shot;
  std::string version;
  for (auto until = std::chrono::steady_clock::now() + 30s;
       version.find("Version 0.1.0") == std::string::npos && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(300ms);
    shot = about_shots.take();
    if (shot) version = about_shots.read_line(0, 36, 400, 28, 200);  // the line below the heading
  }
  ASSERT_TRUE(shot);
  EXPECT_NE(version.find("Version 0.1.0"), std::string::npos) << version;
  const std::string header = about_shots.read_line(0, 124, 400, 24, 200);  // below the link and the separator
  // Tesseract may drop the narrow gap between two words of the header.
  std::string words = header;
  std::erase(words, ' ');
  EXPECT_NE(words.find("ThirdPartyLicenses"), std::string::npos) << header;
  // The panel fill everywhere around the contents: no black corner.
  for (auto [px, py] : {std::pair{1, 1}, {398, 1}, {1, 398}, {398, 398}})
    EXPECT_TRUE(near(shot->at(px, py), Rgb{27, 27, 27}, 1)) << px << "," << py;

  // Nothing is selected, so nothing shows the selection fill.
  constexpr Rgb kPanel{27, 27, 27}, kGrey60{60, 60, 60}, kLink{90, 170, 255};
  EXPECT_EQ(find_colour(*shot, Rgb{0, 92, 128}, 0, 0, 400, 400).count, 0);
  // The separator below the link: one row of grey 60 across the panel's
  // width, between rows of panel fill.
  const Found link = find_colour(*shot, kLink, 0, 0, 400, 200);
  ASSERT_GT(link.count, 10);
  int separator = link.max_y + 1;
  while (separator < 200 && row_share(*shot, separator, 8, 392, kGrey60) < 0.99) ++separator;
  ASSERT_LT(separator, 200) << "no separator of grey 60 below the link";
  EXPECT_GT(row_share(*shot, separator - 1, 8, 392, kPanel), 0.99) << "above the separator";
  EXPECT_GT(row_share(*shot, separator + 1, 8, 392, kPanel), 0.99) << "below the separator";
  // The header at rest: a bar in grey 60 some 20 rows high below it.
  const Found bar = find_colour(*shot, kGrey60, 0, separator + 2, 400, separator + 40, 0);
  EXPECT_GT(bar.count, 300 * 12);
  EXPECT_GE(bar.max_y - bar.min_y + 1, 16);
  EXPECT_LE(bar.max_y - bar.min_y + 1, 24);

  // Under the pointer the link is underlined: one row of the link colour
  // under the whole address, and no half-strength row beside it.
  in_about(at((link.min_x + link.max_x) / 2, (link.min_y + link.max_y) / 2));
  const auto full_rows = [&](const Image& img, Rgb colour, double share) {
    int rows = 0;
    for (int y = link.min_y; y <= link.max_y + 3; ++y)
      rows += row_share(img, y, link.min_x, link.max_x, colour, 6) >= share;
    return rows;
  };
  shot = about_shots.take_when([&](const Image& img) { return full_rows(img, kLink, 0.9) > 0; });
  ASSERT_TRUE(shot);
  EXPECT_EQ(full_rows(*shot, kLink, 0.9), 1);
  EXPECT_EQ(full_rows(*shot, Rgb{58, 98, 141}, 0.5), 0);

  // Under the pointer and pressed, the header grows by a point into an
  // outline round the fill it had at rest: grey 70 in grey 150, then grey 55
  // in white.
  const int bar_mid = (bar.min_y + bar.max_y) / 2;
  struct State {
    const char* name;
    std::string action;
    Rgb fill, outline;
  };
  for (const State& state : {State{"under the pointer", at(200, bar_mid), {70, 70, 70}, {150, 150, 150}},
                             State{"pressed", "mousedown 1", {55, 55, 55}, {255, 255, 255}}}) {
    SCOPED_TRACE(state.name);
    in_about(state.action);
    // The bar's top row at rest, above the text, all in the new fill.
    const auto filled = [&](const Image& img) {
      return row_share(img, bar.min_y + 1, bar.min_x + 4, bar.max_x - 4, state.fill, 0);
    };
    shot = about_shots.take_when([&](const Image& img) { return filled(img) > 0.99; });
    ASSERT_TRUE(shot);
    ASSERT_GT(filled(*shot), 0.99);
    const Found ring = find_colour(*shot, state.outline, 0, separator + 1, 400, separator + 42, 0);
    EXPECT_EQ(std::vector({ring.min_x, ring.max_x, ring.min_y, ring.max_y}),
              std::vector({bar.min_x - 1, bar.max_x + 1, bar.min_y - 1, bar.max_y + 1}));
  }
  in_about("mouseup 1");  // opens the section

  // The licences below the header, scrolled down with the wheel.
  const int text_top = bar.max_y + 4;
  const auto licences = [&](const Image& img) { return region(img, 8, text_top, 392, 392); };
  shot = about_shots.take_when([&](const Image& img) {
    return find_colour(img, Rgb{180, 180, 180}, 8, text_top, 392, 392, 40).count > 500;
  });
  ASSERT_TRUE(shot) << "no licence text";
  const auto at_top = licences(*shot);
  in_about(at(200, 300) + " click --repeat 3 --delay 100 5");
  std::vector<uint8_t> scrolled;
  shot = about_shots.take_when([&](const Image& img) {
    auto now = licences(img);
    const bool still = now == scrolled && now != at_top;
    scrolled = std::move(now);
    return still;
  });
  ASSERT_TRUE(shot);
  ASSERT_NE(scrolled, at_top) << "the wheel did not scroll";

  ASSERT_TRUE(varnel::test::send_close_request(x.display(), *about));
  bool gone = false;
  for (auto until = std::chrono::steady_clock::now() + 30s; !gone && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(100ms);
    gone = !varnel::test::find_window(x.display(), "About");
  }
  EXPECT_TRUE(gone);
  EXPECT_EQ(wait_exit(0ms), -1) << "the program runs on";

  // Opened again, the section is open and scrolled where it was.
  about = open_about(*window, 785, 10);
  ASSERT_TRUE(about) << "no About window the second time\n" << read_file(log);
  varnel::test::Screenshots again(dir(), x.display(), *about);
  shot = again.take_when([&](const Image& img) { return licences(img) == scrolled; });
  ASSERT_TRUE(shot);
  EXPECT_TRUE(licences(*shot) == scrolled) << "the licences show another part";
}

}  // namespace
