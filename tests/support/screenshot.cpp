/*
 * Captures an X window with ImageMagick's import, converts it to a binary PPM and loads that as
 * 8-bit RGB, finds the pixels near a colour in a region, and has tesseract read text from a grey,
 * negated, scaled crop. Screenshots keeps the path of its last successful shot, which read_line
 * and read_words crop from.
 */
#include "support/screenshot.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/x_session.h"

namespace varnel::test {

namespace {

// A binary PPM (P6, maxval 255) as ImageMagick writes it.
std::optional<Image> read_ppm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  Image img;
  // The header is read as whitespace-separated tokens; any other magic or a maxval other than 255
  // is refused, since each sample must then be one byte.
  if (!(in >> magic >> img.width >> img.height >> maxval) || magic != "P6" || maxval != 255) return std::nullopt;
  in.get();
  // Three bytes per pixel: a 640x480 image needs 921600 bytes, and a file shorter than that fails
  // the read.
  img.rgb.resize(size_t(img.width) * size_t(img.height) * 3);
  if (!in.read(reinterpret_cast<char*>(img.rgb.data()), std::streamsize(img.rgb.size()))) return std::nullopt;
  return img;
}

}  // namespace

bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

Found find_colour(const Image& img, Rgb colour, int x0, int y0, int x1, int y1, int tolerance) {
  Found f;
  // The region is half-open, [x0,x1) by [y0,y1), clipped to the image; with no match the count
  // stays 0 and the box keeps Found's sentinels.
  for (int y = std::max(y0, 0); y < std::min(y1, img.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, img.width); ++x)
      if (near(img.at(x, y), colour, tolerance)) {
        ++f.count;
        f.min_x = std::min(f.min_x, x), f.max_x = std::max(f.max_x, x);
        f.min_y = std::min(f.min_y, y), f.max_y = std::max(f.max_y, y);
      }
  return f;
}

std::optional<Image> screenshot(const std::string& display, unsigned long window, const std::filesystem::path& png) {
  const std::filesystem::path ppm = std::filesystem::path(png).replace_extension(".ppm");
  // The && chain prints ok only when both tools succeeded, so any failure gives other output and
  // nullopt.
  const std::string cmd = "import -display " + display + " -window " + std::to_string(window) + " " + png.string() +
                          " 2>/dev/null && convert " + png.string() + " -depth 8 " + ppm.string() +
                          " 2>/dev/null && echo ok";
  if (shell(cmd) != "ok") return std::nullopt;
  return read_ppm(ppm);
}

namespace {

std::string tesseract_command(const std::filesystem::path& png, const std::filesystem::path& crop, int x, int y, int w,
                              int h, int percent, int psm) {
  std::ostringstream cmd;
  // +repage drops the crop's offset from the page geometry; negating turns light text on dark into
  // dark text on light.
  cmd << "convert " << png.string() << " -crop " << w << "x" << h << "+" << x << "+" << y
      << " +repage -colorspace gray -negate -resize " << percent << "% " << crop.string()
      // One thread: tesseract's thread pool spins, and a few readings side
      // by side on a small machine then take minutes instead of a second.
      << " && OMP_THREAD_LIMIT=1 tesseract " << crop.string() << " stdout --psm " << psm;
  return cmd.str();
}

}  // namespace

std::string read_text(const std::filesystem::path& png, int x, int y, int w, int h, int percent, int psm) {
  const std::filesystem::path crop = std::filesystem::path(png).replace_extension(".crop.png");
  return shell(tesseract_command(png, crop, x, y, w, h, percent, psm) + " 2>/dev/null");
}

std::optional<Image> Screenshots::take() {
  std::optional<Image> img = screenshot(display_, window_, dir_ / "shot.png");
  // last_ is set only after a successful shot; the path is the same every time, so each shot
  // replaces the one before.
  if (img) last_ = dir_ / "shot.png";
  return img;
}

std::optional<Image> Screenshots::take_when(const std::function<bool(const Image&)>& ready,
                                           std::chrono::milliseconds limit) {
  std::optional<Image> shot;
  const auto end = std::chrono::steady_clock::now() + limit;
  // The do-while takes at least one shot even with a zero limit; it returns the first shot that
  // satisfies ready, or else the last one taken, which may be nullopt.
  do {
    shot = take();
    if (shot && ready(*shot)) return shot;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (std::chrono::steady_clock::now() < end);
  return shot;
}

std::string Screenshots::crop_command(int x, int y, int w, int h, int percent) const {
  return tesseract_command(last_, dir_ / "crop.png", x, y, w, h, percent, 7);
}

std::string Screenshots::read_line(int x, int y, int w, int h, int percent) {
  return shell(crop_command(x, y, w, h, percent) + " 2>/dev/null");
}

std::vector<Word> Screenshots::read_words(int x, int y, int w, int h, int percent) {
  // TSV: level page block par line word left top width height conf text.
  std::istringstream in(shell(crop_command(x, y, w, h, percent) + " tsv 2>/dev/null"));
  std::vector<Word> words;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int level = 0, skip = 0, left = 0, top = 0, width = 0, height = 0;
    std::string conf, text;
    if (!(fields >> level >> skip >> skip >> skip >> skip >> skip >> left >> top >> width >> height >> conf)) continue;
    // Only level-5 rows are words; a word row with no text is skipped too.
    if (level != 5 || !(fields >> text)) continue;
    // Boxes are scaled back from the resized crop and offset by its corner: at 200 percent, a left
    // of 40 becomes x + 20.
    words.push_back({text, x + left * 100 / percent, y + top * 100 / percent, width * 100 / percent,
                     height * 100 / percent});
  }
  return words;
}

}  // namespace varnel::test
