// The real program under a private Xvfb, its window resized through a
// sequence of sizes: with a steady tone, and with a plucked one (which
// changes the picture every pass) while the About window is open beside it.
// After each size the program is alive, its window has that size, and every
// frame it presented once the size was in shows on screen exactly the pixels
// of the same frame drawn whole (the program's own present check,
// PELLARIN_PRESENT_CHECK), also when it is presented as on a GPU driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pellarin_under_x.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The same program presented as on a GPU driver (whole swaps), on this one.
const std::string kGpuProgram = std::string(VARNEL_BINARY_DIR) + "/tests/fixtures/pellarin_gpu/pellarin_gpu";

// A string plucked every two seconds: it dies away and sinks from 112 to
// 110 Hz, so the note display changes with every analysis pass.
std::vector<uint8_t> pluck_wav() {
  constexpr uint32_t kRate = 48000;
  std::vector<int16_t> samples(2 * kRate);
  double phase = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i) / kRate;
    phase += 2 * M_PI * (110.0 + 2.0 * std::exp(-2.0 * t)) / kRate;
    samples[i] = int16_t(std::lround(16000.0 * std::exp(-1.5 * t) * std::sin(phase)));
  }
  return varnel::test::riff().fmt(1, 1, kRate, 16).data(varnel::test::le16_samples(samples)).bytes;
}

// One line of the present check.
struct Check {
  std::string window, size;
  bool partial = false;
  long differing = -1;
};

std::vector<Check> read_checks(const fs::path& path) {
  std::vector<Check> checks;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    Check c;
    std::istringstream fields(line);
    for (std::string f; fields >> f;) {
      const size_t eq = f.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = f.substr(0, eq), value = f.substr(eq + 1);
      if (key == "window") c.window = value;
      if (key == "size") c.size = value;
      if (key == "partial") c.partial = value == "1";
      if (key == "differing") c.differing = std::stol(value);
    }
    if (c.differing >= 0) checks.push_back(c);
  }
  return checks;
}

class Resize : public varnel::test::PellarinUnderX {
 protected:
  // Room for the largest main window with About beside it.
  Resize() : PellarinUnderX("1700x1100x24") {}

  void start(const std::vector<uint8_t>& wav, const std::string& program = kProgram) {
    const fs::path path = varnel::test::write_file(dir() / "tone.wav", wav);
    checks_ = dir() / "checks.txt";
    ProgramUnderX::start(program, {path.string()},
                         {"PELLARIN_LOG_STYLE=never", "PELLARIN_PRESENT_CHECK=" + checks_.string()});
    window_ = wait_for_window("Pellarin");
    ASSERT_TRUE(window_) << log();
  }

  std::string xdotool(const std::string& args) { return x("xdotool " + args); }

  // Clicks the info button until About shows, then moves it beside the
  // main window (without a window manager both open at the top left, and a
  // covered part of a window is not on screen to compare).
  void open_about() {
    const auto about = PellarinUnderX::open_about(*window_, 785, 10);
    ASSERT_TRUE(about) << "no About window\n" << log();
    xdotool("windowmove " + std::to_string(*about) + " 1250 50");
  }

  size_t count(const std::string& window, const std::string& size) {
    size_t n = 0;
    for (const Check& c : read_checks(checks_)) n += c.window == window && c.size == size;
    return n;
  }

  // Resizes the main window through the sizes; at each, waits until
  // `frames` frames of that size were checked.
  void resize_through(size_t frames) {
    const std::vector<std::pair<int, int>> sizes = {{900, 800}, {1200, 1000}, {800, 500}, {800, 400}, {1000, 900}};
    for (auto [w, h] : sizes) {
      const std::string size = std::to_string(w) + "x" + std::to_string(h);
      const size_t before = count("Pellarin", size);
      xdotool("windowsize " + std::to_string(*window_) + " " + std::to_string(w) + " " + std::to_string(h));
      const bool checked = varnel::test::wait_for([&] { return count("Pellarin", size) >= before + frames; }, 30s);
      ASSERT_EQ(wait_exit(0ms), -1) << "ended at " << size << "\n" << log();
      EXPECT_TRUE(checked) << count("Pellarin", size) - before << " frames of " << size << " checked\n" << log();
      EXPECT_EQ(window_size(*window_), std::make_pair(w, h));
      sizes_.push_back(size);
    }
  }

  // Every check of a window at the sizes it was given (and, for `all`, at
  // any) showed what a whole frame shows; per size, whether partial
  // presents came back. The main window's first size is left out: About
  // opens over it before it is moved aside, and a covered part of a window
  // is not on screen.
  std::map<std::string, bool> verify(const std::string& window, bool all = false) {
    std::map<std::string, bool> partial;
    for (const Check& c : read_checks(checks_)) {
      if (c.window != window) continue;
      if (!all && std::find(sizes_.begin(), sizes_.end(), c.size) == sizes_.end()) continue;
      EXPECT_EQ(c.differing, 0) << window << " at " << c.size << (c.partial ? " (partial)" : " (whole)");
      partial[c.size] = partial[c.size] || c.partial;
    }
    return partial;
  }

  fs::path checks_;
  std::optional<unsigned long> window_;
  std::vector<std::string> sizes_;
};

TEST_F(Resize, ASteadyToneKeepsAWholePictureThroughEverySize) {
  start(varnel::test::sine_wav16(440.0, 44100, 44100));
  resize_through(1);
  verify("Pellarin");
}

TEST_F(Resize, APluckedToneWithAboutOpenKeepsAWholePictureAndDrawsInPartAgain) {
  start(pluck_wav());
  open_about();
  resize_through(8);
  const auto partial = verify("Pellarin");
  for (const std::string& size : sizes_)
    EXPECT_TRUE(partial.count(size) && partial.at(size)) << "no partial present at " << size;
  EXPECT_FALSE(verify("About", true).empty()) << "the About window's frames were checked too";
}

TEST_F(Resize, PresentedAsOnAGpuDriverEveryFrameIsSwappedWholeThroughEverySize) {
  start(pluck_wav(), kGpuProgram);
  open_about();
  resize_through(8);
  const auto partial = verify("Pellarin");
  for (const auto& [size, any] : partial) EXPECT_FALSE(any) << "a partial present at " << size;
  EXPECT_FALSE(verify("About", true).empty()) << "the About window's frames were checked too";
}

}  // namespace
