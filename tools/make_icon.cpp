// Draws the window icon, a tuning fork over a dark rounded square with a green
// in-tune arc, and writes it as a 256 x 256 RGBA PNG:
//   make_icon assets/icon.png
// Each pixel is 4 x 4 supersampled so the edges are smooth.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSize = 256;

struct Rgba { float r, g, b, a; };

float rounded_box(float x, float y, float cx, float cy, float hw, float hh, float radius) {
  float qx = std::fabs(x - cx) - hw + radius, qy = std::fabs(y - cy) - hh + radius;
  float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - radius;
}

// Which colour covers the point, back to front; alpha 0 outside everything.
Rgba sample(float x, float y) {
  Rgba c{0, 0, 0, 0};
  auto over = [&c](Rgba s) {
    c = {s.r * s.a + c.r * (1 - s.a), s.g * s.a + c.g * (1 - s.a), s.b * s.a + c.b * (1 - s.a),
         s.a + c.a * (1 - s.a)};
  };
  if (rounded_box(x, y, 128, 128, 120, 120, 40) <= 0) over({27 / 255.f, 27 / 255.f, 34 / 255.f, 1});
  // In-tune arc behind the fork.
  float dx = x - 128, dy = y - 150, r = std::sqrt(dx * dx + dy * dy);
  if (std::fabs(r - 92) < 7 && dy < -20) over({189 / 255.f, 1, 97 / 255.f, 1});
  Rgba steel{0.86f, 0.88f, 0.92f, 1};
  // Two prongs, the U that joins them, and the stem.
  if (rounded_box(x, y, 100, 100, 11, 62, 10) <= 0) over(steel);
  if (rounded_box(x, y, 156, 100, 11, 62, 10) <= 0) over(steel);
  float ux = x - 128, uy = y - 160, ur = std::sqrt(ux * ux + uy * uy);
  if (uy >= 0 && ur >= 17 && ur <= 39) over(steel);
  if (rounded_box(x, y, 128, 212, 9, 22, 8) <= 0) over(steel);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUT.png\n");
    return 2;
  }
  std::vector<unsigned char> pixels(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          Rgba s = sample(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4);
          r += s.r; g += s.g; b += s.b; a += s.a;  // premultiplied sums
        }
      }
      unsigned char* p = &pixels[(y * kSize + x) * 4];
      p[3] = static_cast<unsigned char>(std::lround(a / 16 * 255));
      for (int i = 0; i < 3; ++i) {
        float v = (i == 0 ? r : i == 1 ? g : b);
        p[i] = a > 0 ? static_cast<unsigned char>(std::lround(std::min(1.f, v / a) * 255)) : 0;
      }
    }
  }
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "make_icon: PNG encoding failed\n");
    return 1;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kSize; ++y) png_write_row(png, &pixels[y * kSize * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return 0;
}
