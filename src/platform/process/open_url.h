#pragma once
// Hands a web address to the desktop's opener (xdg-open), which starts the
// default browser on it.

#include <sys/types.h>

#include <string>

#include "platform/error/error.h"

namespace varnel::platform::process {

// Starts `opener` with `address` as its one argument, without a shell, in
// the user's environment (environment.h), and returns at once. A thread of its own waits for the opener to end, so it is
// never left behind as a zombie. An error when the opener cannot be started.
Result<pid_t> open_url(const std::string& address, const std::string& opener = "xdg-open");

}  // namespace varnel::platform::process
