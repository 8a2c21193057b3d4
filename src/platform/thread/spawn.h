#pragma once
// Background threads with a name, the default stack size, and nobody who
// waits for them.

#include <functional>
#include <string>

#include "platform/error/error.h"

namespace varnel::platform::thread {

// Linux keeps at most 15 bytes of a thread's name; longer names are cut.
inline constexpr size_t kMaxNameBytes = 15;

// Starts `body` on a new detached thread named `name` (cut to 15 bytes).
// Fails with the system's text when the thread cannot be created; `body`
// is then released on the calling thread. An exception out of `body` ends
// that thread only and is logged at error level under
// "varnel::platform::thread" as "thread '<name>' failed: <what>".
Result<void> spawn_detached(const std::string& name, std::function<void()> body);

}  // namespace varnel::platform::thread
