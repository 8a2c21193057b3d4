#pragma once
// Waiting on a condition that another thread makes true. Limits are generous:
// a crowded machine may take seconds for what usually takes milliseconds.

#include <chrono>
#include <functional>
#include <thread>

namespace varnel::test {

// Polls `done` until it holds or `limit` has passed; whether it held.
inline bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace varnel::test
