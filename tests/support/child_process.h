#pragma once
// Programs that a test starts and stops itself (sound servers and their
// clients), with the test's own entries in front of its environment.

#include <sys/types.h>

#include <string>
#include <thread>
#include <vector>

namespace varnel::test {

// Starts `args` (looked up in PATH) with `extra_env` ("NAME=value") before
// this process's environment, its standard output thrown away and its
// errors appended to the file VARNEL_SOUND_LOG names, if set. `stdin_fd`, if
// not -1, becomes its standard input. The pid, or -1.
pid_t spawn_child(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
                  int stdin_fd = -1);

// SIGTERM, then SIGKILL if it has not ended within 2 s; reaps it.
void stop_child(pid_t pid);

// SIGKILL at once, as a crash would; reaps it.
void kill_child(pid_t pid);

// Whether `name` is an executable in PATH.
bool in_path(const std::string& name);

// A player that reads raw 32-bit float mono samples at 48000 Hz from its
// standard input (pacat, pw-cat), fed a sine tone of amplitude 0.5 as fast
// as it plays them: the pipe makes the writer wait for the player.
class ToneFeeder {
 public:
  ToneFeeder(const std::vector<std::string>& player, const std::vector<std::string>& env, double tone_hz);
  ~ToneFeeder();
  ToneFeeder(const ToneFeeder&) = delete;
  ToneFeeder& operator=(const ToneFeeder&) = delete;

  bool ok() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::thread writer_;
};

}  // namespace varnel::test
