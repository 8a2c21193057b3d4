#include "platform/thread/spawn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

#include "support/log_capture.h"

using namespace std::chrono_literals;
namespace thread = varnel::platform::thread;

namespace {

// Fulfils its promise when the body's state is released.
struct Released {
  std::promise<void> done;
  ~Released() { done.set_value(); }
};

}  // namespace

// A body that throws ends its own thread only: the process goes on, the
// failure is logged with the thread's name, and what the body owned is let go.
TEST(SpawnDetached, AFailingBodyEndsOnlyItsThread) {
  varnel::test::LogCapture log("varnel::platform::thread");
  struct Case {
    std::function<void()> fail;
    std::string line;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, "thread 'TestAudioStream' failed: std::bad_alloc\n"},
      {[] { throw 7; }, "thread 'TestAudioStream' failed: unknown failure\n"},
  };
  for (auto& c : cases) {
    const std::string before = log.text();
    auto state = std::make_shared<Released>();
    std::future<void> released = state->done.get_future();
    auto spawned = thread::spawn_detached("TestAudioStreamBackend", [state = std::move(state), fail = c.fail] {
      fail();
    });
    ASSERT_TRUE(spawned) << spawned.error().message();
    ASSERT_EQ(released.wait_for(30s), std::future_status::ready);
    // The line is written just after the state goes; wait for it, generously.
    for (int i = 0; i < 3000 && log.text() == before; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(log.text().substr(before.size()), c.line);
  }
}
