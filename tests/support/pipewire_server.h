#pragma once
// A PipeWire server of the test's own, as a Debian 12 desktop runs it: a
// session bus, pipewire and wireplumber (and pipewire-pulse, for the
// PulseAudio protocol, when asked) in a private runtime folder, with a null
// sink "tuner-sink" that pw-cat plays a tone into in real time. Every
// process is stopped by its pid.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/files.h"

namespace varnel::test {

class PipeWireServer {
 public:
  // Whether the programs and PipeWire's ALSA plugin are installed.
  static bool installed();

  // Starts everything. Points this process's PipeWire clients at the
  // server (PIPEWIRE_RUNTIME_DIR) and at the sink's monitor for a capture
  // (PIPEWIRE_PROPS), its ALSA configuration at one of its own whose
  // "default" is PipeWire's PCM, and its user folders at folders of its own
  // (use_private_user_folders).
  // ok() is false (with why()) when something could not be started.
  PipeWireServer(double tone_hz, bool pulse);
  ~PipeWireServer();
  PipeWireServer(const PipeWireServer&) = delete;
  PipeWireServer& operator=(const PipeWireServer&) = delete;

  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

  // The folder where the server's sockets are ("pipewire-0", "pulse/native").
  const std::string& runtime_dir() const { return runtime_; }
  // "NAME=value" entries that point a child at this server.
  const std::vector<std::string>& environment() const { return env_; }

  // Kills the server (pipewire) or the PulseAudio-protocol server
  // (pipewire-pulse) at once, as a crash would, and reaps it.
  void kill_server();
  void kill_pulse();

  static constexpr const char* sink = "tuner-sink";

 private:
  bool fail(std::string why);
  bool wait_for_socket(const std::string& path);

  TempDir dir_{"varnel-pipewire"};
  std::string runtime_;
  std::vector<std::string> env_;
  pid_t bus_ = -1;
  pid_t server_ = -1;
  pid_t session_ = -1;
  pid_t pulse_ = -1;
  std::unique_ptr<ToneFeeder> feeder_;
  bool ok_ = false;
  std::string why_;
};

}  // namespace varnel::test
