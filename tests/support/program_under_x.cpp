/*
 * A gtest fixture that runs one program against a private Xvfb, with user folders and a log inside
 * a fresh temporary folder. SetUp makes the folder, the user folders and the X server, and must
 * come first: dir(), user() and display() rely on it. start ends any earlier run and builds the
 * environment. The window, shell and screenshot helpers all pass this server's display to the free
 * functions. TearDown kills the program and keeps the screenshot while the folder still exists,
 * then stops the server and removes the folder.
 */
#include "support/program_under_x.h"

#include <stdlib.h>

#include <cstdlib>

#include "platform/store/store.h"
#include "support/alsa_config.h"

// Last: Xlib defines macros such as None and Status.
#include "support/x_session.h"

namespace varnel::test {

namespace fs = std::filesystem;
namespace store = varnel::platform::store;

ProgramUnderX::ProgramUnderX(std::string screen, std::vector<std::string> server_arguments)
    : screen_(std::move(screen)), server_arguments_(std::move(server_arguments)) {}
ProgramUnderX::~ProgramUnderX() = default;

void ProgramUnderX::SetUp() {
  dir_.emplace("varnel-e2e");
  ASSERT_TRUE(dir_->made());
  user_.emplace(dir() / "user");
  x_server_ = std::make_unique<Xvfb>(dir(), screen_, server_arguments_);
  // Xvfb's own log from the test folder goes into the failure message.
  ASSERT_TRUE(x_server_->running()) << "Xvfb did not start\n" << read_file(dir() / "xvfb.log");
}

void ProgramUnderX::TearDown() {
  stop();
  // This runs before dir_.reset(), because the screenshot is copied from the test folder.
  keep_screenshot(::testing::UnitTest::GetInstance()->current_test_info()->name());
  // The server goes before the folder that holds its log.
  x_server_.reset();
  dir_.reset();
}

fs::path ProgramUnderX::store_path() const { return store::store_file(user_->data() / "pellarin"); }

::testing::AssertionResult ProgramUnderX::seed_store(const std::map<std::string, std::string>& entries) const {
  const fs::path file = store_path();
  fs::create_directories(file.parent_path());
  // A fresh store holding only `entries`, so nothing from an earlier run leaks into the seeded
  // file.
  store::Storage seeded;
  for (const auto& [key, value] : entries) seeded.set(key, value);
  if (auto written = seeded.write(file); !written.ok())
    return ::testing::AssertionFailure() << "the store was not written: " << written.error().message();
  return ::testing::AssertionSuccess();
}

const Xvfb& ProgramUnderX::x_server() const { return *x_server_; }

const std::string& ProgramUnderX::display() const { return x_server_->display(); }

pid_t ProgramUnderX::start(const fs::path& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::string& log) {
  // Only one program at a time: a program still running from an earlier start is ended first.
  stop();
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> environment = user_->environment();
  environment.push_back("DISPLAY=" + display());
  // No sound device of the machine's (a desktop's PipeWire default among
  // them) unless the test set up ALSA's configuration itself.
  if (!std::getenv("ALSA_CONFIG_PATH")) {
    // An empty configuration in the test folder, so the program sees no sound devices of the
    // machine's.
    write_alsa_config((dir() / "asound.conf").string(), "");
    environment.push_back("ALSA_CONFIG_PATH=" + (dir() / "asound.conf").string());
  }
  // The caller's entries come last, after the defaults they may override or remove.
  environment.insert(environment.end(), env.begin(), env.end());
  log_ = dir() / log;
  pid_ = spawn_process(argv, environment, log_.string());
  return pid_;
}

std::string ProgramUnderX::log() const { return read_file(log_); }

int ProgramUnderX::wait_exit(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  const int status = varnel::test::wait_exit(pid_, limit);
  // The pid is kept while the program still runs, so a later stop() can still end it.
  if (status != -1) pid_ = -1;
  return status;
}

void ProgramUnderX::stop() {
  kill_process(pid_);
  pid_ = -1;
}

std::optional<unsigned long> ProgramUnderX::wait_for_window(const std::string& title,
                                                            std::chrono::milliseconds limit) const {
  return varnel::test::wait_for_window(display(), title, limit);
}

std::optional<std::pair<int, int>> ProgramUnderX::window_size(unsigned long window) const {
  return varnel::test::window_size(display(), window);
}

bool ProgramUnderX::close_window(unsigned long window) const { return send_close_request(display(), window); }

std::string ProgramUnderX::x(const std::string& command) const {
  // Standard error is dropped inside the shell command itself.
  return shell("DISPLAY=" + display() + " " + command + " 2>/dev/null");
}

Screenshots ProgramUnderX::screenshots(unsigned long window) const { return Screenshots(dir(), display(), window); }

void ProgramUnderX::keep_screenshot(const std::string& name) const {
  const char* keep = std::getenv("VARNEL_KEEP_SCREENSHOTS");
  // Does nothing unless the variable is set, the fixture has a folder and a screenshot was taken.
  if (!keep || dir().empty() || !fs::exists(dir() / "shot.png")) return;
  std::error_code ignored;
  fs::copy_file(dir() / "shot.png", fs::path(keep) / (name + ".png"), fs::copy_options::overwrite_existing, ignored);
}

}  // namespace varnel::test
