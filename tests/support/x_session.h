#pragma once
// What the window tests need of X: a private Xvfb on a free display, a child
// process with its own environment and log, and the window manager's part
// (finding a window by title, asking it to close with WM_DELETE_WINDOW; with
// no window manager `xdotool windowclose` would destroy it instead).
// Header-only: a test folder that includes it links X11 in its tests.cmake.
// Include it last: Xlib defines macros such as None and Status.

#include <signal.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <array>
#include <sstream>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/user_folders.h"

namespace varnel::test {

// The standard output of a shell command, trailing blanks and newlines cut.
inline std::string shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 512> buf;
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Starts `argv` with `env` added to this process's environment ("NAME=" sets
// an empty value; "-NAME" removes it), standard output and error into `log`.
inline pid_t spawn_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::string& log) {
  pid_t pid = fork();
  if (pid == 0) {
    // As from a terminal, whatever started the test: a shell starts its
    // background jobs with SIGINT ignored, which exec would pass on.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    for (const auto& e : env) {
      if (!e.empty() && e[0] == '-') {
        unsetenv(e.c_str() + 1);
      } else {
        putenv(const_cast<char*>(e.c_str()));
      }
    }
    if (FILE* f = std::fopen(log.c_str(), "w")) {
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

// The child's exit status within `limit` (128 when a signal ended it), or -1.
inline int wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  return -1;
}

// Ends a child that is still running, then reaps it.
inline void kill_process(pid_t pid) {
  if (pid <= 0 || wait_exit(pid, std::chrono::milliseconds(0)) != -1) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A private X server for one test, its log and user folders in `log_dir`.
class Xvfb {
 public:
  // `arguments`: more of the server's own (e.g. "-dpi", "192").
  explicit Xvfb(const std::filesystem::path& log_dir, const std::string& screen = "1024x900x24",
                const std::vector<std::string>& arguments = {}) {
    // The server picks a free display itself (-displayfd takes the lock file
    // atomically, so tests side by side never share one) and writes its
    // number once it takes clients. -noreset: the server must not reset when
    // a test's last client goes, or the next program start finds it away.
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> argv{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                                  "tcp", "-noreset"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_ = spawn_process(argv, UserFolders(log_dir / "xvfb").environment(), (log_dir / "xvfb.log").string());
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end && number.find('\n') == std::string::npos) {
      if (poll(&pfd, 1, 100) <= 0) continue;
      char buf[32];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      stop();
      return;
    }
    number.erase(number.find('\n'));
    display_ = ":" + number;
  }
  ~Xvfb() { stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool running() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    display_.clear();
  }
  std::string display_;
  pid_t pid_ = -1;
};

namespace detail {
inline std::optional<Window> find_window(Display* d, Window w, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    const bool match = title == name;
    XFree(name);
    if (match) return w;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) found = find_window(d, children[i], title);
  if (children) XFree(children);
  return found;
}
}  // namespace detail

// A mapped-or-not top-level window whose title is exactly `title`.
inline std::optional<unsigned long> find_window(const std::string& display, const std::string& title) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return std::nullopt;
  auto w = detail::find_window(d, DefaultRootWindow(d), title);
  XCloseDisplay(d);
  return w;
}

// Polls for the window for up to `limit`.
inline std::optional<unsigned long> wait_for_window(const std::string& display, const std::string& title,
                                                    std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  do {
    if (auto w = find_window(display, title)) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

// The window's inner size.
inline std::optional<std::pair<int, int>> window_size(const std::string& display, unsigned long window) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return std::nullopt;
  XWindowAttributes a{};
  std::optional<std::pair<int, int>> size;
  if (XGetWindowAttributes(d, window, &a)) size = std::make_pair(a.width, a.height);
  XCloseDisplay(d);
  return size;
}

// User plus system CPU time of a process so far, all its threads.
inline double cpu_seconds(pid_t pid) {
  std::string stat = shell("cat /proc/" + std::to_string(pid) + "/stat");
  if (stat.rfind(')') == std::string::npos) return 0.0;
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
inline bool send_close_request(const std::string& display, unsigned long window) {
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

}  // namespace varnel::test
