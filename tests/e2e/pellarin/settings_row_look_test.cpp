// The settings row in the real window under a private Xvfb: names with
// underscores and descenders shown whole, a 22-point top panel whose last
// pixel row is the separator in grey 60, every group inside an 800-point
// window with a 100-character input name, and the channel toggles that are on
// in the selection fill.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "pellarin_under_x.h"
#include "support/alsa_test_devices.h"

namespace {

using namespace std::chrono_literals;
using varnel::test::Image;
using varnel::test::Rgb;
using varnel::test::Word;

constexpr Rgb kPanelFill{27, 27, 27};
constexpr Rgb kSeparator{60, 60, 60};
constexpr Rgb kSelectionFill{0, 92, 128};
constexpr Rgb kSelectionOutline{192, 222, 255};
constexpr int kPanelHeight = 22;

const Word* word(const std::vector<Word>& words, const std::string& text) {
  for (const Word& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

bool has_word(const std::vector<Word>& words, const std::string& text) { return word(words, text) != nullptr; }

// VARNEL_KEEP_SCREENSHOTS names a folder to keep each test's last
// screenshot in, under the test's name.
class SettingsRowLook : public varnel::test::PellarinUnderX {
 protected:
  // Starts the program with `args` and waits for its window.
  std::optional<unsigned long> start_program(const std::vector<std::string>& args) {
    start(kProgram, args, {"PELLARIN_LOG_STYLE=never"}, "pellarin.log");
    return wait_for_window("Pellarin", 30s);
  }

  // The row is drawn once the separator shows at the right end.
  static bool row_drawn(const Image& img) {
    return img.height > kPanelHeight && img.at(img.width - 3, kPanelHeight - 1) == kSeparator;
  }
};

TEST_F(SettingsRowLook, UnderscoredNameReadsWholeInA22PointPanelWithItsSeparator) {
  const auto window = start_program({write_tone("gypsy_jpq_Ag.wav").string()});
  ASSERT_TRUE(window) << log();
  varnel::test::Screenshots shots = screenshots(*window);
  const auto shot = shots.take_when(row_drawn);
  ASSERT_TRUE(shot && row_drawn(*shot)) << log();

  // Panel fill down to the separator, which is the panel's last pixel row
  // across the whole window; the gradient starts right below it.
  const int right = shot->width - 3;
  for (int y = 0; y < kPanelHeight - 1; ++y) EXPECT_EQ(shot->at(right, y), kPanelFill) << "row " << y;
  for (int px = 0; px < shot->width; ++px) ASSERT_EQ(shot->at(px, kPanelHeight - 1), kSeparator) << "x " << px;
  EXPECT_NE(shot->at(right, kPanelHeight), kPanelFill);
  EXPECT_NE(shot->at(right, kPanelHeight), kSeparator);

  // Underscores and descenders survive: the name reads back whole.
  const auto words = shots.read_words(0, 0, shot->width / 2, kPanelHeight - 1, 200);
  std::string read;
  for (const Word& w : words) read += w.text + " ";
  EXPECT_TRUE(has_word(words, "gypsy_jpq_Ag.wav")) << read;
}

TEST_F(SettingsRowLook, HundredCharacterNameLeavesTheViewComboAndInfoButtonInside800Points) {
  std::string name = "Long_input_name_";
  while (name.size() < 96) name += "x";
  name += ".wav";
  ASSERT_EQ(name.size(), 100u);
  const auto window = start_program({write_tone(name).string()});
  ASSERT_TRUE(window) << log();
  EXPECT_EQ(window_size(*window), std::make_pair(800, 800));
  varnel::test::Screenshots shots = screenshots(*window);
  const auto shot = shots.take_when(row_drawn);
  ASSERT_TRUE(shot && row_drawn(*shot)) << log();
  const int w = shot->width;

  // The columns of the row that hold anything but the panel fill, from the
  // right: the "ℹ" glyph first, then a gap, then the view combo.
  const auto column_used = [&](int px) {
    for (int y = 1; y < kPanelHeight - 2; ++y)
      if (!varnel::test::near(shot->at(px, y), kPanelFill, 30)) return true;
    return false;
  };
  int info_max = w - 1;
  while (info_max > 0 && !column_used(info_max)) --info_max;
  int info_min = info_max;
  while (info_min > 0 && column_used(info_min - 1)) --info_min;
  int gap = 0;
  while (info_min - 1 - gap > 0 && !column_used(info_min - 1 - gap)) ++gap;
  EXPECT_LT(info_max, w - 4) << "the information sign leaves the window";
  EXPECT_LE(info_max - info_min + 1, 12) << "something is drawn over the information sign";
  EXPECT_GE(gap, 4);

  const auto words = shots.read_words(0, 0, info_min - 1, kPanelHeight - 1, 200);
  std::string read;
  for (const Word& word_read : words) read += word_read.text + " ";
  EXPECT_TRUE(has_word(words, "Channels")) << read;
  EXPECT_TRUE(has_word(words, "Visualization")) << read;
  const Word* view = word(words, "None");
  ASSERT_TRUE(view) << read;
  EXPECT_LT(view->x + view->width, info_min);
}

TEST_F(SettingsRowLook, ChannelMenuShowsTheToggleThatIsOnInTheSelectionFill) {
  // The default input: a stereo test device, restored with channel 1 only.
  varnel::test::AlsaTestDevices::install(VARNEL_BINARY_DIR);
  ASSERT_TRUE(seed_store(
      {{"tuner_state",
        R"((device_name:Some("Default"),channel_mask:Some(1),reference_frequency:Some(440.0),visualization:None))"}}));

  const auto window = start_program({});
  ASSERT_TRUE(window) << log();
  varnel::test::Screenshots shots = screenshots(*window);
  auto shot = shots.take_when(row_drawn);
  ASSERT_TRUE(shot && row_drawn(*shot)) << log();

  const auto words = shots.read_words(0, 0, shot->width / 2, kPanelHeight - 1, 200);
  const Word* button = word(words, "Channels");
  ASSERT_TRUE(button) << log();
  const std::string target = "--window " + std::to_string(*window) + " " + std::to_string(button->x + button->width / 2) +
                             " " + std::to_string(kPanelHeight / 2);
  x("xdotool mousemove " + target);
  x("xdotool click 1");
  // Away from the menu, so no toggle is under the pointer.
  x("xdotool mousemove --window " + std::to_string(*window) + " 600 600");

  const auto menu = [&](const Image& img) {
    return varnel::test::find_colour(img, kSelectionFill, 0, kPanelHeight, img.width, img.height / 2, 0).count > 40;
  };
  shot = shots.take_when(menu);
  ASSERT_TRUE(shot && menu(*shot)) << log();

  // Toggle "1" is on: one line of fill inside the outline, below the button.
  const auto fill = varnel::test::find_colour(*shot, kSelectionFill, 0, kPanelHeight, shot->width, shot->height / 2, 0);
  EXPECT_LE(fill.max_y - fill.min_y + 1, 24) << "more than one toggle is on";
  EXPECT_NEAR(fill.min_x, button->x, 30);
  const auto outline = varnel::test::find_colour(*shot, kSelectionOutline, fill.min_x - 2, fill.min_y - 2,
                                                 fill.max_x + 3, fill.max_y + 3, 0);
  EXPECT_EQ(outline.min_x, fill.min_x - 1);
  EXPECT_EQ(outline.max_x, fill.max_x + 1);
  EXPECT_EQ(outline.min_y, fill.min_y - 1);
  EXPECT_EQ(outline.max_y, fill.max_y + 1);
  // Toggle "2", off, stands below it without the fill.
  const int below = fill.max_y + 2;
  EXPECT_EQ(varnel::test::find_colour(*shot, kSelectionFill, 0, below, shot->width, below + 24, 0).count, 0);
  const auto text_below = varnel::test::find_colour(*shot, Rgb{180, 180, 180}, fill.min_x, below, fill.max_x + 1,
                                                    below + 24, 40);
  EXPECT_GT(text_below.count, 5) << "no second toggle";
}

}  // namespace
