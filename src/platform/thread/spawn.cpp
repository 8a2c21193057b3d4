#include "platform/thread/spawn.h"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace varnel::platform::thread {

namespace {

struct Start {
  std::string name;
  std::function<void()> body;
};

void* trampoline(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  (void)pthread_setname_np(pthread_self(), start->name.c_str());
  auto body = std::move(start->body);
  start.reset();
  body();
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
