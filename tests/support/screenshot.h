#pragma once
// Screenshots of a window under a private X server, as 8-bit RGB, and what
// the window tests read from them: colours found in a region, and text read
// by tesseract from a crop.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel::test {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb at(int x, int y) const {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Each channel within `tolerance`.
bool near(Rgb a, Rgb b, int tolerance = 6);

// The box of the pixels near one colour inside a region, and their count.
struct Found {
  int count = 0;
  int min_x = 1 << 30, max_x = -1, min_y = 1 << 30, max_y = -1;
};
Found find_colour(const Image& img, Rgb colour, int x0, int y0, int x1, int y1, int tolerance = 6);

// The window's contents now, also kept as `png`.
std::optional<Image> screenshot(const std::string& display, unsigned long window, const std::filesystem::path& png);

// Tesseract's reading of light text on dark, cropped from `png`, grey,
// negated and scaled by `percent` first (small interface text reads best
// enlarged, very large labels from a reduced copy). `psm` 7 reads one line,
// 6 a block of lines.
std::string read_text(const std::filesystem::path& png, int x, int y, int w, int h, int percent = 50, int psm = 7);

// A word tesseract read, with its box in screenshot pixels.
struct Word {
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;
};

// Screenshots of one window, each kept as `dir`/shot.png until the next.
class Screenshots {
 public:
  Screenshots(std::filesystem::path dir, std::string display, unsigned long window)
      : dir_(std::move(dir)), display_(std::move(display)), window_(window) {}

  // The window's contents now.
  std::optional<Image> take();
  // Screenshots until `ready` holds for one, for up to `limit`; the last.
  std::optional<Image> take_when(const std::function<bool(const Image&)>& ready,
                                 std::chrono::milliseconds limit = std::chrono::seconds(30));
  const std::filesystem::path& last() const { return last_; }

  // Tesseract's reading of one line of light text on dark, cropped from the
  // last screenshot and scaled by `percent` first (small interface text
  // reads best enlarged, very large labels from a reduced copy).
  std::string read_line(int x, int y, int w, int h, int percent);
  // The words of that line with their boxes.
  std::vector<Word> read_words(int x, int y, int w, int h, int percent);

 private:
  std::string crop_command(int x, int y, int w, int h, int percent) const;

  std::filesystem::path dir_;
  std::string display_;
  unsigned long window_;
  std::filesystem::path last_;
};

}  // namespace varnel::test
