#pragma once
// A PulseAudio-protocol sound server of the test's own with a null sink
// "tuner-sink" at 48000 Hz that a tone is played into in real time, so that
// ALSA's `pulse` PCM captures a real-time source (the sink's monitor). On a
// machine with PipeWire that is pipewire-pulse (support/pipewire_server.h);
// the PulseAudio daemon serves only where PipeWire's is not installed, as
// the two do not live on one machine. Stopped by its pid.

#include <sys/types.h>

#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/files.h"
#include "support/pipewire_server.h"

namespace varnel::test {

class PulseServer {
 public:
  // Starts the server and the player, all with user folders of their own;
  // points PULSE_SERVER and PULSE_SOURCE at them, this process's user
  // folders at folders of its own (use_private_user_folders) and its ALSA
  // configuration at one of its own whose "default" and "pulse" are the
  // `pulse` PCM. ok() is false (with why()) when it could not be started.
  explicit PulseServer(double tone_hz);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

  // Kills the server that speaks the protocol at once (SIGKILL), as a crash
  // would, and reaps it.
  void kill_daemon();

 private:
  TempDir dir_{"varnel-pulse"};
  std::unique_ptr<PipeWireServer> pipewire_;
  pid_t daemon_ = -1;
  std::unique_ptr<ToneFeeder> feeder_;
  bool ok_ = false;
  std::string why_;
};

}  // namespace varnel::test
