#pragma once
// A PulseAudio daemon of the test's own: a null sink at 48000 Hz fed by
// pacat with a tone written in real time, so that ALSA's `pulse` PCM
// captures a real-time source (the sink's monitor). Stopped by its pid.

#include <sys/types.h>

#include <string>
#include <thread>

namespace varnel::test {

class PulseServer {
 public:
  // Starts the daemon and the feeder, both with user folders of their own;
  // points PULSE_SERVER at the daemon and this process's user folders at
  // folders of its own (use_private_user_folders).
  // ok() is false (with why()) when it could not be started.
  explicit PulseServer(double tone_hz);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool ok() const { return ok_; }

  // Kills the daemon at once (SIGKILL), as a crash would, and reaps it.
  void kill_daemon();
  const std::string& why() const { return why_; }

 private:
  std::string dir_;
  pid_t daemon_ = -1;
  pid_t feeder_ = -1;
  int feeder_stdin_ = -1;
  std::thread writer_;
  bool ok_ = false;
  std::string why_;
};

}  // namespace varnel::test
