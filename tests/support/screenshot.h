#pragma once
// Screenshots of a window under a test's Xvfb as 8-bit RGB, the colours in
// them, and tesseract's reading of a part. ImageMagick takes and converts
// the shot. Includes x_session.h, so include this last as well.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/x_session.h"

namespace varnel::test {

struct Rgb {
  int r, g, b;
};

inline bool near(Rgb a, Rgb b, int tolerance = 6) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A screenshot as 8-bit RGB rows.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb at(int x, int y) const {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Reads a binary PPM (P6, maxval 255) as ImageMagick writes it.
inline std::optional<Image> read_ppm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  Image img;
  if (!(in >> magic >> img.width >> img.height >> maxval) || magic != "P6" || maxval != 255) return std::nullopt;
  in.get();
  img.rgb.resize(size_t(img.width) * size_t(img.height) * 3);
  if (!in.read(reinterpret_cast<char*>(img.rgb.data()), std::streamsize(img.rgb.size()))) return std::nullopt;
  return img;
}

// The box of the pixels of one colour inside a region, and their count.
struct Found {
  int count = 0;
  int min_x = 1 << 30, max_x = -1, min_y = 1 << 30, max_y = -1;
};
inline Found find_colour(const Image& img, Rgb colour, int x0, int y0, int x1, int y1, int tolerance = 6) {
  Found f;
  for (int y = std::max(y0, 0); y < std::min(y1, img.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, img.width); ++x)
      if (near(img.at(x, y), colour, tolerance)) {
        ++f.count;
        f.min_x = std::min(f.min_x, x), f.max_x = std::max(f.max_x, x);
        f.min_y = std::min(f.min_y, y), f.max_y = std::max(f.max_y, y);
      }
  return f;
}

// The window's contents now, also kept as `png`.
inline std::optional<Image> screenshot(const std::string& display, unsigned long window,
                                       const std::filesystem::path& png) {
  const std::filesystem::path ppm = std::filesystem::path(png).replace_extension(".ppm");
  const std::string cmd = "import -display " + display + " -window " + std::to_string(window) + " " +
                          png.string() + " && convert " + png.string() + " -depth 8 " + ppm.string() + " && echo ok";
  if (shell(cmd) != "ok") return std::nullopt;
  return read_ppm(ppm);
}

// Tesseract's reading of light text on dark, cropped from `png`, grey,
// negated and scaled by `scale_percent` (large labels read best from a
// half-size copy). `psm` 7 reads one line, 6 a block of lines.
inline std::string read_text(const std::filesystem::path& png, int x, int y, int w, int h, int scale_percent = 50,
                             int psm = 7) {
  const std::string crop = std::filesystem::path(png).replace_extension(".crop.png").string();
  std::ostringstream cmd;
  cmd << "convert " << png.string() << " -crop " << w << "x" << h << "+" << x << "+" << y
      << " +repage -colorspace gray -negate -resize " << scale_percent << "% " << crop << " && tesseract " << crop
      << " stdout --psm " << psm << " 2>/dev/null";
  return shell(cmd.str());
}

}  // namespace varnel::test
