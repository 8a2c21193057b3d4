#include "platform/process/open_url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/process/environment.h"
#include "platform/thread/spawn.h"

namespace varnel::platform::process {

Result<pid_t> open_url(const std::string& address, const std::string& opener) {
  std::string program = opener, argument = address;
  char* argv[] = {program.data(), argument.data(), nullptr};
  // The user's environment: the browser is no part of this process.
  std::vector<std::string> environment = user_environment();
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (int err = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()); err != 0)
    return Error("Could not start " + opener + ": " + std::strerror(err));
  // The opener may stay until the browser it started ends: wait for it away
  // from the caller.
  auto reaped = thread::spawn_detached("url opener", [pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  });
  if (!reaped)
    log::target("varnel::platform::process")
        .warn("{} runs without a thread to wait for it: {}", opener, reaped.error().message());
  return pid;
}

}  // namespace varnel::platform::process
