// The GUI layer's main window under a private Xvfb: title, size, pixels of the
// premultiplied painter, the close request (WM_DELETE_WINDOW) ending run()
// with the final save, and the error when there is no display.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "platform/gui/store.h"

// Last: Xlib defines macros such as None and Status.
#include <X11/Xlib.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kDemo = std::string(VARNEL_BINARY_DIR) + "/tests/fixtures/gui_demo/gui_demo";

std::string shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 512> buf;
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& log) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    FILE* f = std::fopen(log.c_str(), "w");
    if (f) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Waits up to `limit` for the child; its exit status, or -1.
int wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

// User plus system CPU time of a process so far.
double cpu_seconds(pid_t pid) {
  std::string stat = shell("cat /proc/" + std::to_string(pid) + "/stat");
  std::istringstream in(stat.substr(stat.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Asks a window to close as a window manager would.
bool send_wm_delete(const std::string& display, unsigned long window) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // report, don't exit
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  Status s = XSendEvent(d, window, False, NoEventMask, &ev);
  XFlush(d);
  XCloseDisplay(d);
  return s != 0;
}

class GuiWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("varnel_gui_e2e_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Xvfb picks a free display itself and writes its number to the pipe,
    // so tests running side by side never share a server.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x900x24",
                   "-nolisten", "tcp"},
                  {}, (dir_ / "xvfb.log").string());
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
  }
  void TearDown() override {
    if (demo_ > 0 && wait_exit(demo_, 0ms) == -1) {
      kill(demo_, SIGKILL);
      waitpid(demo_, nullptr, 0);
    }
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }
  std::string x(const std::string& cmd) { return shell("DISPLAY=" + display_ + " " + cmd + " 2>/dev/null"); }

  fs::path dir_;
  std::string display_;
  pid_t xvfb_ = -1, demo_ = -1;
};

TEST_F(GuiWindow, OpensDrawsAndSavesOnCloseRequest) {
  demo_ = spawn({kDemo}, {"DISPLAY=" + display_, "HOME=" + dir_.string(), "XDG_DATA_HOME=",
                          "DEMO_REPAINT_AFTER_MS=4000"},
                (dir_ / "demo.log").string());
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
  std::string shot = (dir_ / "shot.png").string();
  std::string pixels;
  for (int i = 0; i < 50; ++i) {
    x("import -window root " + shot);
    pixels = shell("convert " + shot + " -format '%[pixel:p{50,50}] %[pixel:p{250,20}] %[pixel:p{250,50}] %[pixel:p{550,50}]' info: 2>/dev/null");
    if (pixels == "srgb(200,40,90) srgb(100,100,100) srgb(150,150,150) srgb(255,255,0)") break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(pixels, "srgb(200,40,90) srgb(100,100,100) srgb(150,150,150) srgb(255,255,0)");

  // Idle: the loop sleeps in the event wait.
  double before = cpu_seconds(demo_);
  std::this_thread::sleep_for(1000ms);
  EXPECT_LT(cpu_seconds(demo_) - before, 0.05);

  // A repaint request from another thread draws a frame with no input.
  std::string ticked;
  for (int i = 0; i < 60; ++i) {
    x("import -window root " + shot);
    ticked = shell("convert " + shot + " -format '%[pixel:p{550,50}]' info: 2>/dev/null");
    if (ticked == "srgb(0,0,255)") break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(ticked, "srgb(0,0,255)");

  ASSERT_TRUE(send_wm_delete(display_, std::stoul(id)));
  EXPECT_EQ(wait_exit(demo_, 5000ms), 0);
  demo_ = -1;
  auto store = varnel::platform::gui::Storage::load(
      varnel::platform::gui::store_file(dir_ / ".local/share/pellarin"));
  ASSERT_TRUE(store.ok()) << store.error().message();
  EXPECT_EQ(store->get("demo_state"), "saved \"once\"\n");
  EXPECT_TRUE(store->get("window").has_value());
  EXPECT_TRUE(store->get("imgui_ini").has_value());
}

TEST_F(GuiWindow, SecondaryWindowOpensAndClosesOnItsCloseRequest) {
  demo_ = spawn({kDemo}, {"DISPLAY=" + display_, "HOME=" + dir_.string(), "DEMO_ABOUT=1"},
                (dir_ / "demo.log").string());
  std::string about;
  for (int i = 0; i < 100 && about.empty(); ++i) {
    about = x("xdotool search --name '^About$'");
    if (about.empty()) std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(about.empty()) << "no window titled About";
  std::string info = x("xwininfo -id " + about);
  EXPECT_NE(info.find("Width: 400"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 400"), std::string::npos) << info;
  ASSERT_TRUE(send_wm_delete(display_, std::stoul(about)));
  // The callback sees the close request; the next frame no longer asks for it.
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = x("xdotool search --name '^About$'").empty();
    if (!gone) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(gone);
  std::string main = x("xdotool search --name '^Pellarin$'");
  ASSERT_FALSE(main.empty()) << "the main window stays";
  ASSERT_TRUE(send_wm_delete(display_, std::stoul(main)));
  EXPECT_EQ(wait_exit(demo_, 5000ms), 0);
  demo_ = -1;
  auto store = varnel::platform::gui::Storage::load(
      varnel::platform::gui::store_file(dir_ / ".local/share/pellarin"));
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(store->get("about_closes"), "1");
}

TEST_F(GuiWindow, NoDisplayIsAnErrorWithTheSystemText) {
  demo_ = spawn({kDemo}, {"DISPLAY=", "HOME=" + dir_.string()}, (dir_ / "nodisplay.log").string());
  EXPECT_EQ(wait_exit(demo_, 5000ms), 1);
  demo_ = -1;
  std::string log = shell("cat " + (dir_ / "nodisplay.log").string());
  EXPECT_NE(log.find("run failed: X11: "), std::string::npos) << log;
}

}  // namespace
