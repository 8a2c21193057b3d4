/*
 * Turns SIGTERM and SIGINT into a close request: the handler counts signals in a lock-free atomic,
 * which close_signalled polls, and wakes the loop.
 */
#include "platform/gui/window/close_signals.h"

#include <signal.h>

#include <atomic>
#include <cerrno>

#include "platform/gui/window/wake.h"

namespace varnel::platform::gui {

namespace {

std::atomic<int> g_signals{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

void on_signal(int signal_number) {
  // A second signal restores the default action and raises it again, ending the process.
  if (g_signals.fetch_add(1) > 0) {
    ::signal(signal_number, SIG_DFL);
    raise(signal_number);
    return;
  }
  const int saved = errno;
  wake_loop();
  errno = saved;
}

}  // namespace

void close_on_termination_signals() {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    struct sigaction previous {};
    // A failed query or an ignored signal leaves its handling as it was.
    if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
  }
}

bool close_signalled() { return g_signals.load() > 0; }

}  // namespace varnel::platform::gui
