// The real program as a desktop treats it: its windows drag-resized with
// the pointer under a real window manager (openbox, on the test's own Xvfb),
// minimised, destroyed from outside, and the program ended by SIGTERM and
// SIGINT. It stays up through the drags, draws nothing while it cannot be
// seen, and every way of ending it saves its state and exits with status 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tuner_state.h"
#include "pellarin_under_x.h"
#include "support/wait.h"
#include "support/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using varnel::app::TunerState;
using varnel::app::Visualization;

class WindowShell : public varnel::test::PellarinUnderX {
 protected:
  WindowShell() : PellarinUnderX("1700x1300x24") {}

  void TearDown() override {
    stop();
    if (openbox_ > 0) varnel::test::kill_process(openbox_);
    PellarinUnderX::TearDown();
  }

  // openbox, with folders of its own, up once it owns the screen.
  void start_window_manager() {
    const fs::path home = dir() / "openbox";
    fs::create_directories(home / "config");
    openbox_ = varnel::test::spawn_process({"openbox"},
                                           {"DISPLAY=" + display(), "HOME=" + home.string(),
                                            "XDG_CONFIG_HOME=" + (home / "config").string(),
                                            "XDG_CACHE_HOME=" + (home / "cache").string(),
                                            "XDG_DATA_HOME=" + (home / "data").string()},
                                           (dir() / "openbox.log").string());
    ASSERT_TRUE(varnel::test::wait_for(
        [&] { return x("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; }, 30s))
        << varnel::test::read_file(dir() / "openbox.log");
  }

  void start_with(const std::vector<uint8_t>& wav, std::vector<std::string> env = {}) {
    const fs::path path = varnel::test::write_file(dir() / "input.wav", wav);
    env.push_back("PELLARIN_LOG_STYLE=never");
    env.push_back("PELLARIN_LOG=varnel::platform::gui=warn");
    env.push_back("PELLARIN_FRAME_STATS=" + (dir() / "stats.txt").string());
    start(kProgram, {path.string()}, env);
    window_ = wait_for_window("Pellarin");
    ASSERT_TRUE(window_) << log();
  }
  std::string w() const { return std::to_string(*window_); }

  // Clicks the info button (at the top right) until About shows.
  unsigned long open_about() {
    const auto about = PellarinUnderX::open_about(*window_, box(*window_).w - 15, 10, "windowactivate --sync");
    EXPECT_TRUE(about) << "no About window\n" << log();
    return about.value_or(0);
  }

  // The window's place on the screen and inner size.
  struct Box {
    int x = 0, y = 0, w = 0, h = 0;
  };
  Box box(unsigned long window) {
    std::istringstream in(x("xwininfo -id " + std::to_string(window)));
    Box b;
    for (std::string line; std::getline(in, line);) {
      auto value = [&](const char* key, int& out) {
        if (line.find(key) != std::string::npos) out = std::stoi(line.substr(line.rfind(' ') + 1));
      };
      value("Absolute upper-left X:", b.x);
      value("Absolute upper-left Y:", b.y);
      value("Width:", b.w);
      value("Height:", b.h);
    }
    return b;
  }

  // openbox's own drag resize: Alt and the right button near the window's
  // bottom right corner, then 25 moves of the pointer 0 to 20 ms apart.
  void drag_resize(unsigned long window, std::mt19937& random) {
    const Box b = box(window);
    std::string moves;
    std::uniform_int_distribution<int> step(-30, 30);
    std::uniform_int_distribution<int> pause_ms(0, 20);
    for (int i = 0; i < 25; ++i) {
      const int dx = step(random), dy = step(random), pause = pause_ms(random);
      moves += " mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy) + " sleep 0." +
               (pause < 10 ? "00" : "0") + std::to_string(pause);
    }
    x("xdotool mousemove " + std::to_string(b.x + b.w - 10) + " " + std::to_string(b.y + b.h - 10) +
      " keydown alt mousedown 3" + moves + " mouseup 3 keyup alt");
  }

  // The program's frame counters as last written.
  long counter(const std::string& key) {
    std::istringstream in(varnel::test::read_file(dir() / "stats.txt"));
    std::string last;
    for (std::string line; std::getline(in, line);)
      if (line.find("first_presented_s=") != std::string::npos) last = line;
    const size_t at = last.find(key + "=");
    return at == std::string::npos ? -1 : std::stol(last.substr(at + key.size() + 1));
  }

  pid_t openbox_ = -1;
  std::optional<unsigned long> window_;
};

// Two screenshots alike, pixel for pixel.
long differing(const varnel::test::Image& a, const varnel::test::Image& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  long n = 0;
  for (size_t i = 0; i < a.rgb.size(); i += 3)
    n += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
  return n;
}

TEST_F(WindowShell, DragResizesUnderAWindowManagerKeepItUpAndEachWindowAsAFreshStartShowsIt) {
  start_window_manager();
  const auto tone = varnel::test::sine_wav16(196.0, 48000, 48000);
  start_with(tone);
  const unsigned long about = open_about();
  ASSERT_NE(about, 0u);
  x("xdotool windowmove --sync " + w() + " 20 20");
  x("xdotool windowmove --sync " + std::to_string(about) + " 1150 50");
  std::mt19937 random(24);
  for (int i = 0; i < 10; ++i) {
    drag_resize(*window_, random);
    drag_resize(about, random);
    ASSERT_EQ(wait_exit(0ms), -1) << "ended in drag " << i << "\n" << log();
  }
  const Box main_box = box(*window_), about_box = box(about);
  // Settled, the pointer over neither window (nothing hovered).
  x("xdotool mousemove 1690 1290");
  std::this_thread::sleep_for(2s);
  const auto main_shot = screenshots(*window_).take(), about_shot = screenshots(about).take();
  ASSERT_TRUE(main_shot && about_shot);

  // A fresh start at those sizes: the main window's size is restored from
  // the store, About's is given as the drags left it.
  kill(pid(), SIGTERM);
  ASSERT_EQ(wait_exit(10s), 0) << log();
  start_with(tone);
  const unsigned long about_again = open_about();
  ASSERT_NE(about_again, 0u);
  x("xdotool windowsize --sync " + std::to_string(about_again) + " " + std::to_string(about_box.w) + " " +
    std::to_string(about_box.h));
  x("xdotool windowmove --sync " + std::to_string(about_again) + " 1150 50");
  EXPECT_EQ(box(*window_).w, main_box.w);
  EXPECT_EQ(box(*window_).h, main_box.h);
  x("xdotool mousemove 1690 1290");
  std::this_thread::sleep_for(2s);
  const auto main_fresh = screenshots(*window_).take(), about_fresh = screenshots(about_again).take();
  ASSERT_TRUE(main_fresh && about_fresh);
  EXPECT_EQ(differing(*main_shot, *main_fresh), 0) << main_box.w << "x" << main_box.h;
  EXPECT_EQ(differing(*about_shot, *about_fresh), 0) << about_box.w << "x" << about_box.h;
}

// Minimised, the XY view (which redraws at every analysis pass when shown)
// presents nothing and costs about what the program costs with nothing to
// draw; its state is still saved on time; shown again, its first frame is
// whole and shows what the same frame drawn whole shows.
TEST_F(WindowShell, AMinimisedWindowDrawsNothingIsStillSavedAndComesBackWhole) {
  start_window_manager();
  const auto cpu_percent = [&](std::chrono::seconds over) {
    const double before = varnel::test::cpu_seconds(pid());
    std::this_thread::sleep_for(over);
    return 100.0 * (varnel::test::cpu_seconds(pid()) - before) / double(over.count());
  };
  // The idle figure: silence, nothing to draw.
  start_with(varnel::test::sine_wav16(196.0, 48000, 48000, 0.0));
  ASSERT_TRUE(varnel::test::wait_for([&] { return counter("built") > 0; }, 30s)) << log();
  std::this_thread::sleep_for(1s);
  const double idle = cpu_percent(5s);
  kill(pid(), SIGTERM);
  ASSERT_EQ(wait_exit(10s), 0) << log();

  TunerState xy;
  xy.visualization = Visualization::XY;
  ASSERT_TRUE(seed_store({{std::string(varnel::app::kTunerStateKey), varnel::app::encode_tuner_state(xy)}}));
  const fs::path checks = dir() / "checks.txt";
  start_with(varnel::test::sine_wav16(196.0, 48000, 48000), {"PELLARIN_PRESENT_CHECK=" + checks.string()});
  ASSERT_TRUE(varnel::test::wait_for([&] { return counter("presented") > 0; }, 30s)) << log();
  std::this_thread::sleep_for(2s);
  const double shown = cpu_percent(3s);
  const auto saved_at = fs::last_write_time(store_path());
  x("xdotool windowminimize --sync " + w());
  std::this_thread::sleep_for(1500ms);  // what was under way is done
  const long presented = counter("presented");
  const double hidden = cpu_percent(5s);
  EXPECT_EQ(counter("presented"), presented) << "frames presented while minimised";
  EXPECT_LE(hidden, 1.5 * idle + 1.0) << "idle " << idle << " %, shown " << shown << " %";
  // The auto-save (every 30 s) comes while it stays minimised.
  EXPECT_TRUE(varnel::test::wait_for([&] { return fs::last_write_time(store_path()) != saved_at; }, 40s));
  EXPECT_EQ(counter("presented"), presented) << "frames presented while minimised";

  const size_t checked = varnel::test::read_file(checks).size();
  x("xdotool windowactivate --sync " + w());
  std::string first;
  ASSERT_TRUE(varnel::test::wait_for(
      [&] {
        const std::string all = varnel::test::read_file(checks);
        if (all.size() <= checked || all.find('\n', checked) == std::string::npos) return false;
        first = all.substr(checked, all.find('\n', checked) - checked);
        return true;
      },
      30s))
      << log();
  EXPECT_NE(first.find("window=Pellarin"), std::string::npos) << first;
  EXPECT_NE(first.find("partial=0 differing=0"), std::string::npos) << "the first frame shown again: " << first;
  EXPECT_EQ(wait_exit(0ms), -1) << log();
}

// SIGTERM (a log-out, `kill`), SIGINT (Ctrl+C) and the window destroyed from
// outside all end the program as its close button does: the window's size,
// set a moment before, is saved with the tuner's state, and the status is 0.
TEST_F(WindowShell, EveryWayOfEndingItSavesItsStateAndExitsNormally) {
  struct Way {
    const char* what;
    int signal_number;  // 0: the window destroyed
    std::chrono::milliseconds limit;
  };
  // A window destroyed from outside used to leave the process running for
  // ever; it now ends in about 0.1 s, and the bound leaves a crowded
  // machine room.
  const Way ways[] = {{"SIGTERM", SIGTERM, 10s}, {"SIGINT", SIGINT, 10s}, {"xdotool windowclose", 0, 3s}};
  for (const Way& way : ways) {
    fs::remove(store_path());
    start_with(varnel::test::sine_wav16(196.0, 48000, 48000));
    x("xdotool windowsize --sync " + w() + " 900 600");
    std::this_thread::sleep_for(1500ms);
    const auto at = Clock::now();
    if (way.signal_number) {
      kill(pid(), way.signal_number);
    } else {
      x("xdotool windowclose " + w());
    }
    EXPECT_EQ(wait_exit(way.limit), 0) << way.what << "\n" << log();
    EXPECT_LE(Clock::now() - at, way.limit) << way.what;
    const std::string saved = varnel::test::read_file(store_path());
    EXPECT_NE(saved.find(" 900 600"), std::string::npos) << way.what << ": the size saved\n" << saved;
    EXPECT_NE(saved.find("tuner_state"), std::string::npos) << way.what << "\n" << saved;
    EXPECT_EQ(log().find("X error"), std::string::npos) << way.what << "\n" << log();
  }
}

// The program's resident memory, in kB.
long resident_kb(pid_t pid) {
  std::istringstream in(varnel::test::read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// After a storm of sizes from 800x400 to 1600x1200, back at 800x800, the
// memory of the larger frames and text sizes is given back once they are
// done with: near what the program held at that size before.
TEST_F(WindowShell, MemoryAfterAResizeStormComesBackNearAFreshStart) {
  start_with(varnel::test::sine_wav16(196.0, 48000, 48000));
  ASSERT_TRUE(varnel::test::wait_for([&] { return counter("built") > 100; }, 30s)) << log();
  std::this_thread::sleep_for(2s);
  const long fresh = resident_kb(pid());
  std::mt19937 random(5);
  std::uniform_int_distribution<int> width(800, 1600), height(400, 1200);
  for (int i = 0; i < 150; ++i) {
    x("xdotool windowsize " + w() + " " + std::to_string(width(random)) + " " + std::to_string(height(random)));
    std::this_thread::sleep_for(20ms);
  }
  x("xdotool windowsize --sync " + w() + " 800 800");
  long after = 0;
  EXPECT_TRUE(varnel::test::wait_for(
      [&] {
        after = resident_kb(pid());
        return after <= fresh * 115 / 100;
      },
      90s))
      << "fresh " << fresh << " kB, after the storm " << after << " kB";
  EXPECT_EQ(wait_exit(0ms), -1) << log();
}

}  // namespace
