#include "pulse_server.h"

#include <alsa/asoundlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/alsa_config.h"
#include "support/user_folders.h"

namespace varnel::test {

PulseServer::PulseServer(double tone_hz) {
  if (!dir_.made()) {
    why_ = "mkdtemp failed";
    return;
  }
  std::string socket;
  if (PipeWireServer::installed() && in_path("pipewire-pulse")) {
    pipewire_ = std::make_unique<PipeWireServer>(tone_hz, true);
    if (!pipewire_->ok()) {
      why_ = pipewire_->why();
      return;
    }
    socket = pipewire_->runtime_dir() + "/pulse/native";
  } else {
    socket = dir_.string() + "/native";
    // The daemon keeps its cookie, runtime links and state in these.
    const std::vector<std::string> env = UserFolders(dir_.path()).environment();
    daemon_ = spawn_child({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                           // The sink first: once the socket appears, its monitor is there.
                           "--load=module-null-sink sink_name=" + std::string(PipeWireServer::sink) + " rate=48000",
                           "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1"},
                          env);
    if (daemon_ < 0) {
      why_ = "pulseaudio did not start";
      return;
    }
    struct stat st{};
    bool up = false;
    // A crowded machine may take seconds to start the daemon.
    for (int i = 0; i < 3000 && !up; ++i) {
      up = stat(socket.c_str(), &st) == 0;
      if (!up) usleep(10000);
    }
    if (!up) {
      why_ = "pulseaudio socket did not appear";
      return;
    }
    feeder_ = std::make_unique<ToneFeeder>(
        std::vector<std::string>{"pacat", "--playback", "--device=" + std::string(PipeWireServer::sink),
                                 "--latency-msec=20", "--format=float32le", "--rate=48000", "--channels=1",
                                 "--server=unix:" + socket},
        env, tone_hz);
    if (!feeder_->ok()) {
      why_ = "pacat did not start";
      return;
    }
  }
  // This process is the server's client: its client library keeps a cookie
  // in the config folder.
  use_private_user_folders();
  setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
  setenv("PULSE_SOURCE", (std::string(PipeWireServer::sink) + ".monitor").c_str(), 1);
  use_alsa_config(dir_.string() + "/asound.conf",
                  "pcm.pulse { type pulse hint { show on description \"PulseAudio Sound Server\" } }\n"
                  "pcm.!default { type pulse }\n");
  // pipewire-pulse takes its socket before it knows the sink: a capture
  // through the `pulse` PCM is refused until then.
  bool captures = false;
  for (int i = 0; i < 400 && !captures; ++i) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "pulse", SND_PCM_STREAM_CAPTURE, 0) == 0) {
      captures = snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, 48000, 1,
                                    100000) == 0;
      snd_pcm_close(pcm);
    }
    if (!captures) usleep(50000);
  }
  if (!captures) {
    why_ = "the sink's monitor cannot be captured";
    return;
  }
  ok_ = true;
}

void PulseServer::kill_daemon() {
  if (pipewire_) {
    pipewire_->kill_pulse();
    return;
  }
  kill_child(daemon_);
  daemon_ = -1;
}

PulseServer::~PulseServer() {
  feeder_.reset();
  stop_child(daemon_);
  pipewire_.reset();
  unsetenv("PULSE_SERVER");
  unsetenv("PULSE_SOURCE");
}

}  // namespace varnel::test
