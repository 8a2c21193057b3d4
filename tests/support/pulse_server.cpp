#include "pulse_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "support/user_folders.h"

extern char** environ;

namespace varnel::test {

namespace {

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env, int stdin_fd) {
  // The test's own entries first: the first of two equal names is the one seen.
  std::vector<std::string> env_storage = extra_env;
  for (char** e = environ; *e; ++e) env_storage.emplace_back(*e);
  std::vector<char*> env, argv;
  for (auto& e : env_storage) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> a = args;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  posix_spawn_file_actions_adddup2(&actions, devnull, 1);
  const char* log = getenv("VARNEL_PULSE_LOG");
  const int err_fd = log ? open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : devnull;
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  pid_t pid = -1;
  const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(devnull);
  return err == 0 ? pid : -1;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

}  // namespace

PulseServer::PulseServer(double tone_hz) {
  // The feeder's pipe breaks when pacat stops: a failed write, not a signal.
  signal(SIGPIPE, SIG_IGN);
  char tmpl[] = "/tmp/varnel-pulse-XXXXXX";
  if (!mkdtemp(tmpl)) {
    why_ = "mkdtemp failed";
    return;
  }
  dir_ = tmpl;
  const std::string socket = dir_ + "/native";
  // The daemon keeps its cookie, runtime links and state in these.
  const std::vector<std::string> env = UserFolders(dir_).environment();
  daemon_ = spawn({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                   // The sink first: once the socket appears, its monitor is there.
                   "--load=module-null-sink sink_name=nullsink rate=48000",
                   "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1"},
                  env, -1);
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
  // This process is the daemon's client: its client library keeps a cookie
  // in the config folder.
  use_private_user_folders();
  setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    why_ = "pipe failed";
    return;
  }
  feeder_ = spawn({"pacat", "--playback", "--device=nullsink", "--latency-msec=20", "--format=float32le",
                   "--rate=48000", "--channels=1", "--server=unix:" + socket},
                  env, fds[0]);
  close(fds[0]);
  feeder_stdin_ = fds[1];
  if (feeder_ < 0) {
    why_ = "pacat did not start";
    return;
  }
  // pacat plays at real time and the pipe makes the writer wait for it.
  writer_ = std::thread([fd = feeder_stdin_, tone_hz] {
    std::vector<float> block(480);
    uint64_t n = 0;
    while (true) {
      for (auto& s : block) {
        s = static_cast<float>(0.5 * std::sin(2.0 * M_PI * tone_hz * static_cast<double>(n % 48000) / 48000.0));
        ++n;
      }
      if (write(fd, block.data(), block.size() * sizeof(float)) <= 0) return;
    }
  });
  ok_ = true;
}

void PulseServer::kill_daemon() {
  if (daemon_ <= 0) return;
  kill(daemon_, SIGKILL);
  int status = 0;
  waitpid(daemon_, &status, 0);
  daemon_ = -1;
}

PulseServer::~PulseServer() {
  stop(feeder_);
  if (feeder_stdin_ >= 0) close(feeder_stdin_);  // the writer's next write fails
  if (writer_.joinable()) writer_.join();
  stop(daemon_);
  unsetenv("PULSE_SERVER");
  if (!dir_.empty()) (void)!system(("rm -rf '" + dir_ + "'").c_str());
}

}  // namespace varnel::test
