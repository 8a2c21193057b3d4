/*
 * Helpers that start test programs with posix_spawnp, stop them by pid and reap them, and a
 * ToneFeeder that pipes a generated sine tone into a player's standard input. spawn_child builds
 * the child's argv and environment from copies of the caller's strings and routes its standard
 * streams with file actions. stop_child falls back to kill_child, so either one leaves no zombie
 * behind. ToneFeeder's writer thread runs until a write to the pipe fails, which its destructor
 * brings about by stopping the player and closing the pipe.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace varnel::test {

pid_t spawn_child(const std::vector<std::string>& args, const std::vector<std::string>& extra_env, int stdin_fd) {
  // The test's own entries first: the first of two equal names is the one seen.
  std::vector<std::string> env_storage = extra_env;
  // Appended after extra_env, so the test's entry comes before any inherited entry with the same
  // name.
  for (char** e = environ; *e; ++e) env_storage.emplace_back(*e);
  std::vector<char*> env, argv;
  for (auto& e : env_storage) env.push_back(e.data());
  env.push_back(nullptr);
  // A local copy, because data() on these strings gives the non-const char* that posix_spawnp
  // takes.
  std::vector<std::string> a = args;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  posix_spawn_file_actions_adddup2(&actions, devnull, 1);
  const char* log = getenv("VARNEL_SOUND_LOG");
  // When the log cannot be opened, err_fd is negative and standard error falls back to /dev/null
  // on the next line.
  const int err_fd = log ? open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : devnull;
  posix_spawn_file_actions_adddup2(&actions, err_fd >= 0 ? err_fd : devnull, 2);
  pid_t pid = -1;
  const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copies from the dup2 actions, so the parent closes its descriptors
  // whether or not the spawn worked.
  if (err_fd >= 0 && err_fd != devnull) close(err_fd);
  close(devnull);
  return err == 0 ? pid : -1;
}

void stop_child(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  // Polls 200 times at 10 ms, about 2 s, before forcing the end with SIGKILL.
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill_child(pid);
}

void kill_child(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

bool in_path(const std::string& name) {
  const char* path = getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

ToneFeeder::ToneFeeder(const std::vector<std::string>& player, const std::vector<std::string>& env,
                       double tone_hz) {
  // The pipe breaks when the player stops: a failed write, not a signal.
  signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = spawn_child(player, env, fds[0]);
  close(fds[0]);
  stdin_ = fds[1];
  if (pid_ < 0) return;
  writer_ = std::thread([fd = stdin_, tone_hz] {
    std::vector<float> block(480);
    uint64_t n = 0;
    while (true) {
      for (auto& s : block) {
        // Wrapping n at 48000 keeps the phase argument small; for a whole-number tone_hz the wrap
        // falls on a whole cycle, so the tone stays continuous.
        s = static_cast<float>(0.5 * std::sin(2.0 * M_PI * tone_hz * static_cast<double>(n % 48000) / 48000.0));
        ++n;
      }
      // A closed or broken pipe makes write fail instead of raising SIGPIPE, which ends the
      // thread.
      if (write(fd, block.data(), block.size() * sizeof(float)) <= 0) return;
    }
  });
}

ToneFeeder::~ToneFeeder() {
  stop_child(pid_);
  if (stdin_ >= 0) close(stdin_);  // the writer's next write fails
  if (writer_.joinable()) writer_.join();
}

}  // namespace varnel::test
