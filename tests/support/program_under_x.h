#pragma once
// The set-up of a test that runs a program with a window: a folder of the
// test's own, a private Xvfb, and user folders of its own for the program
// (HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR), so
// nothing it saves or caches lands in the user's. One program at a time, its
// standard output and error in a log in the folder.
//
//   class Resize : public varnel::test::ProgramUnderX {};
//   TEST_F(Resize, Something) {
//     start(kProgram, {wav}, {"PELLARIN_LOG=varnel=warn"});
//     const auto window = wait_for_window("Pellarin");
//     ASSERT_TRUE(window) << log();
//     x("xdotool windowsize " + std::to_string(*window) + " 900 500");
//     auto shots = screenshots(*window);
//     ...
//   }
//
// Free of Xlib's macros: tests include this header in any order.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/screenshot.h"
#include "support/user_folders.h"

namespace varnel::test {

class Xvfb;

class ProgramUnderX : public ::testing::Test {
 protected:
  // `screen`: the X server's screen, "WIDTHxHEIGHTxDEPTH"; `server_arguments`:
  // more of the server's own.
  explicit ProgramUnderX(std::string screen = "1024x900x24", std::vector<std::string> server_arguments = {});
  ~ProgramUnderX() override;

  // Makes the test's folder and the program's user folders in it and starts
  // the X server.
  void SetUp() override;
  // Ends the program if it still runs, keeps the last screenshot (see
  // keep_screenshot) under the test's name, stops the X server and removes
  // the folder.
  void TearDown() override;

  // The test's folder, for logs, input files and screenshots.
  const std::filesystem::path& dir() const {
    static const std::filesystem::path none;
    return dir_ ? dir_->path() : none;
  }
  // The user folders the program gets; its store is under data().
  const UserFolders& user() const { return *user_; }
  // The program's store file (the tuner and the window demo both store
  // under the id "pellarin").
  std::filesystem::path store_path() const;
  // Writes a store of `entries` (key, value) there as the program writes
  // one, for its next start to load.
  ::testing::AssertionResult seed_store(const std::map<std::string, std::string>& entries) const;
  // The X server and its display (":N").
  const Xvfb& x_server() const;
  const std::string& display() const;

  // Starts `program` with `args`. Its environment: this process's, then the
  // user folders, DISPLAY and, unless this process has one, an ALSA
  // configuration without devices, then `env` in order ("NAME=value"; "NAME="
  // sets an empty value, "-NAME" removes it). Standard output and error go
  // to dir()/`log`. A program still running from an earlier start is ended
  // first.
  pid_t start(const std::filesystem::path& program, const std::vector<std::string>& args = {},
              const std::vector<std::string>& env = {}, const std::string& log = "program.log");
  // The running program, or -1.
  pid_t pid() const { return pid_; }
  // The log of the last start, as far as it is written.
  std::string log() const;
  // The program's exit status within `limit` (128 when a signal ended it),
  // after which it counts as gone; -1 while it still runs.
  int wait_exit(std::chrono::milliseconds limit);
  // Ends the program at once (SIGKILL) if it still runs.
  void stop();

  // The window titled exactly `title`, once it exists (up to `limit`).
  std::optional<unsigned long> wait_for_window(const std::string& title = "Pellarin",
                                               std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
  // The window's inner size.
  std::optional<std::pair<int, int>> window_size(unsigned long window) const;
  // Asks the window to close as a window manager would (WM_DELETE_WINDOW).
  bool close_window(unsigned long window) const;
  // Runs a shell command against the display (xdotool, xwininfo, xprop);
  // its standard output, trailing blanks cut, standard error dropped.
  std::string x(const std::string& command) const;

  // Screenshots of the window, each kept as dir()/shot.png until the next.
  Screenshots screenshots(unsigned long window) const;
  // When VARNEL_KEEP_SCREENSHOTS names a folder: copies the last screenshot
  // there as `name`.png.
  void keep_screenshot(const std::string& name) const;

 private:
  std::string screen_;
  std::vector<std::string> server_arguments_;
  std::optional<TempDir> dir_;
  std::optional<UserFolders> user_;
  std::unique_ptr<Xvfb> x_server_;
  pid_t pid_ = -1;
  std::filesystem::path log_;
};

}  // namespace varnel::test
