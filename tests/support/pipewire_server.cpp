#include "pipewire_server.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/alsa_config.h"
#include "support/user_folders.h"

namespace varnel::test {

namespace {


// The exit status of a short command, or -1 when it could not run.
int run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  const pid_t pid = spawn_child(args, env);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

bool PipeWireServer::installed() {
  for (const char* program : {"dbus-daemon", "pipewire", "wireplumber", "pw-cli", "pw-cat"}) {
    if (!in_path(program)) return false;
  }
  // pipewire-alsa's plugin, in ALSA's plugin folder of the machine's architecture.
  std::error_code ignored;
  for (const auto& lib : std::filesystem::directory_iterator("/usr/lib", ignored)) {
    if (access((lib.path() / "alsa-lib/libasound_module_pcm_pipewire.so").c_str(), R_OK) == 0) return true;
  }
  return false;
}

bool PipeWireServer::fail(std::string why) {
  why_ = std::move(why);
  return false;
}

bool PipeWireServer::wait_for_socket(const std::string& path) {
  struct stat st{};
  // A crowded machine may take seconds to start a server.
  for (int i = 0; i < 3000; ++i) {
    if (stat(path.c_str(), &st) == 0) return true;
    usleep(10000);
  }
  return false;
}

PipeWireServer::PipeWireServer(double tone_hz, bool pulse) {
  if (!dir_.made()) {
    fail("mkdtemp failed");
    return;
  }
  const UserFolders folders(dir_.path());
  runtime_ = folders.runtime().string();
  env_ = folders.environment();
  env_.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime_ + "/bus");
  env_.push_back("PIPEWIRE_RUNTIME_DIR=" + runtime_);
  // Its state (the default nodes it remembers) in the test's folders.
  env_.push_back("XDG_STATE_HOME=" + dir_.string() + "/state");

  bus_ = spawn_child({"dbus-daemon", "--session", "--address=unix:path=" + runtime_ + "/bus", "--nofork",
                      "--nopidfile"},
                     env_);
  if (bus_ < 0 || !wait_for_socket(runtime_ + "/bus")) {
    fail("dbus-daemon did not start");
    return;
  }
  server_ = spawn_child({"pipewire"}, env_);
  if (server_ < 0 || !wait_for_socket(runtime_ + "/pipewire-0")) {
    fail("pipewire did not start");
    return;
  }
  // The session manager links the streams and nothing else: it opens none
  // of the machine's devices (a desktop's sound cards, cameras), and without
  // Bluetooth it needs no logind, which a container may lack.
  const auto scripts = folders.config() / "wireplumber";
  std::filesystem::create_directories(scripts / "main.lua.d");
  std::filesystem::create_directories(scripts / "bluetooth.lua.d");
  std::ofstream(scripts / "main.lua.d" / "51-no-devices.lua")
      << "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n";
  std::ofstream(scripts / "bluetooth.lua.d" / "51-no-bluetooth.lua") << "bluez_monitor.enabled = false\n";
  session_ = spawn_child({"wireplumber"}, env_);
  if (session_ < 0) {
    fail("wireplumber did not start");
    return;
  }
  if (pulse) {
    pulse_ = spawn_child({"pipewire-pulse"}, env_);
    if (pulse_ < 0 || !wait_for_socket(runtime_ + "/pulse/native")) {
      fail("pipewire-pulse did not start");
      return;
    }
  }
  if (run({"pw-cli", "create-node", "adapter",
           std::string("{ factory.name=support.null-audio-sink node.name=") + sink +
               " media.class=Audio/Sink object.linger=true audio.position=[FL FR] }"},
          env_) != 0) {
    fail("pw-cli could not make the sink");
    return;
  }
  feeder_ = std::make_unique<ToneFeeder>(
      std::vector<std::string>{"pw-cat", "--playback", std::string("--target=") + sink, "--format=f32",
                               "--rate=48000", "--channels=1", "--latency=20ms", "-"},
      env_, tone_hz);
  if (!feeder_->ok()) {
    fail("pw-cat did not start");
    return;
  }
  use_private_user_folders();
  setenv("PIPEWIRE_RUNTIME_DIR", runtime_.c_str(), 1);
  // What pipewire-alsa's configuration makes of "default", and a capture
  // of the sink's monitor, as a user would pick it in the desktop's mixer.
  use_alsa_config(dir_.string() + "/asound.conf",
                  "pcm.!default { type pipewire hint { show on description \"PipeWire\" } }\n");
  setenv("PIPEWIRE_PROPS", (std::string("{ stream.capture.sink=true target.object=") + sink + " }").c_str(), 1);
  ok_ = true;
}

void PipeWireServer::kill_server() {
  kill_child(server_);
  server_ = -1;
}

void PipeWireServer::kill_pulse() {
  kill_child(pulse_);
  pulse_ = -1;
}

PipeWireServer::~PipeWireServer() {
  feeder_.reset();
  stop_child(pulse_);
  stop_child(session_);
  stop_child(server_);
  stop_child(bus_);
  unsetenv("PIPEWIRE_RUNTIME_DIR");
  unsetenv("PIPEWIRE_PROPS");
}

}  // namespace varnel::test
