// The GUI layer's main window under a private Xvfb: title, size, pixels of the
// premultiplied painter, the close request (WM_DELETE_WINDOW) ending run()
// with the final save, and the error when there is no display.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/store/store.h"
#include "support/program_under_x.h"
#include "support/x_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using varnel::test::cpu_seconds;
using varnel::test::shell;

const std::string kDemo = std::string(VARNEL_BINARY_DIR) + "/tests/fixtures/gui_demo/gui_demo";

class GuiWindow : public varnel::test::ProgramUnderX {};

TEST_F(GuiWindow, OpensDrawsAndSavesOnCloseRequest) {
  // An empty XDG_DATA_HOME: the store goes under HOME.
  start(kDemo, {}, {"XDG_DATA_HOME=", "DEMO_REPAINT_AFTER_MS=4000"}, "demo.log");
  std::string id;
  for (int i = 0; i < 100 && id.empty(); ++i) {
    id = x("xdotool search --name '^Pellarin$'");
    if (id.empty()) std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(id.empty()) << "no window titled Pellarin";
  id = id.substr(0, id.find('\n'));
  EXPECT_EQ(x("xdotool getwindowname " + id), "Pellarin");
  std::string info = x("xwininfo -id " + id);
  EXPECT_NE(info.find("Width: 800"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 800"), std::string::npos) << info;
  EXPECT_NE(x("xprop -id " + id + " WM_CLASS").find("\"pellarin\""), std::string::npos);

  // Pixels: an opaque block as drawn, and grey 100 with an additive grey 50
  // stroke (alpha 0) over it reading 150.
  std::string shot = (dir() / "shot.png").string();
  // On a crowded machine the screenshots may take until the timed repaint
  // below, which turns the last pixel from yellow to blue.
  const std::string drawn = "srgb(200,40,90) srgb(100,100,100) srgb(150,150,150) ";
  std::string pixels;
  for (int i = 0; i < 50; ++i) {
    x("import -window root " + shot);
    pixels = shell("convert " + shot + " -format '%[pixel:p{50,50}] %[pixel:p{250,20}] %[pixel:p{250,50}] %[pixel:p{550,50}]' info: 2>/dev/null");
    if (pixels == drawn + "srgb(255,255,0)" || pixels == drawn + "srgb(0,0,255)") break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(pixels == drawn + "srgb(255,255,0)" || pixels == drawn + "srgb(0,0,255)") << pixels;

  // Idle: the loop sleeps in the event wait.
  double before = cpu_seconds(pid());
  std::this_thread::sleep_for(1000ms);
  EXPECT_LT(cpu_seconds(pid()) - before, 0.05);

  // A repaint request from another thread draws a frame with no input.
  std::string ticked;
  for (int i = 0; i < 60; ++i) {
    x("import -window root " + shot);
    ticked = shell("convert " + shot + " -format '%[pixel:p{550,50}]' info: 2>/dev/null");
    if (ticked == "srgb(0,0,255)") break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(ticked, "srgb(0,0,255)");

  ASSERT_TRUE(close_window(std::stoul(id)));
  EXPECT_EQ(wait_exit(5000ms), 0);
  auto store = varnel::platform::store::Storage::load(
      varnel::platform::store::store_file(user().home() / ".local/share/pellarin"));
  ASSERT_TRUE(store.ok()) << store.error().message();
  EXPECT_EQ(store->get("demo_state"), "saved \"once\"\n");
  EXPECT_TRUE(store->get("window").has_value());
  EXPECT_TRUE(store->get("imgui_ini").has_value());
}

TEST_F(GuiWindow, SecondaryWindowOpensAndClosesOnItsCloseRequest) {
  start(kDemo, {}, {"DEMO_ABOUT=1"}, "demo.log");
  std::string about;
  for (int i = 0; i < 100 && about.empty(); ++i) {
    about = x("xdotool search --name '^About$'");
    if (about.empty()) std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(about.empty()) << "no window titled About";
  std::string info = x("xwininfo -id " + about);
  EXPECT_NE(info.find("Width: 400"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 400"), std::string::npos) << info;
  ASSERT_TRUE(close_window(std::stoul(about)));
  // The callback sees the close request; the next frame no longer asks for it.
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = x("xdotool search --name '^About$'").empty();
    if (!gone) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(gone);
  std::string main = x("xdotool search --name '^Pellarin$'");
  ASSERT_FALSE(main.empty()) << "the main window stays";
  ASSERT_TRUE(close_window(std::stoul(main)));
  EXPECT_EQ(wait_exit(5000ms), 0);
  auto store = varnel::platform::store::Storage::load(store_path());
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(store->get("about_closes"), "1");
}

TEST_F(GuiWindow, NoDisplayIsAnErrorWithTheSystemText) {
  start(kDemo, {}, {"DISPLAY="}, "nodisplay.log");
  EXPECT_EQ(wait_exit(5000ms), 1);
  std::string log = this->log();
  EXPECT_NE(log.find("run failed: X11: "), std::string::npos) << log;
}

}  // namespace
