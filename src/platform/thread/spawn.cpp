#include "platform/thread/spawn.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <memory>

#include "platform/log/log.h"

namespace varnel::platform::thread {

namespace {

constexpr const char* kLogTarget = "varnel::platform::thread";

struct Start {
  std::string name;
  std::function<void()> body;
};

void log_failure(const std::string& name, const char* what) noexcept {
  try {
    log::target(kLogTarget).error("thread '{}' failed: {}", name, what);
  } catch (...) {
    // Logging itself failed; the thread still ends quietly.
  }
}

// A failure in the body ends this thread only: it is caught here, at the
// thread's root (an exception leaving it would end the whole process),
// logged, and the body's state is released as the stack unwinds.
void* trampoline(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  (void)pthread_setname_np(pthread_self(), start->name.c_str());
  const std::string name = start->name;
  try {
    auto body = std::move(start->body);
    start.reset();
    body();
  } catch (const std::exception& e) {
    log_failure(name, e.what());
  } catch (...) {
    log_failure(name, "unknown failure");
  }
  return nullptr;
}

}  // namespace

Result<void> spawn_detached(const std::string& name, std::function<void()> body) {
  auto start = std::make_unique<Start>(Start{name.substr(0, kMaxNameBytes), std::move(body)});
  pthread_t id;
  if (int err = pthread_create(&id, nullptr, trampoline, start.get()); err != 0) return Error(std::strerror(err));
  start.release();  // the thread owns it now
  pthread_detach(id);
  return {};
}

}  // namespace varnel::platform::thread
