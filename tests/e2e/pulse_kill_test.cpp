// The sound server dies under a running "Default" input, twenty times:
// stopping the tuner never hangs. A capture thread caught in the server's
// client library is left behind with one warning and calls nothing after
// the stop; one that is not says once that its capture has ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/enumerator/enumerator.h"
#include "support/log_capture.h"
#include "support/pulse_server.h"
#include "tuner/tuner.h"

namespace en = varnel::audio::enumerator;
using namespace std::chrono_literals;

namespace {

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

constexpr const char* kLeftBehind = "leaving its stream behind";
constexpr const char* kStreamError = "An error occurred on stream";
// A stop waits two bounds of a second at most (the pause, the release) where
// the capture thread does not answer; without them it would wait for ever.
constexpr auto kStopBound = 15s;

}  // namespace

TEST(PulseKill, StoppingTheTunerAfterTheServerDiedNeverHangs) {
  constexpr int kTrials = 20;
  varnel::test::LogCapture log(std::vector<std::string>{"varnel::audio", "varnel::audio::stream"});
  auto passes = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<varnel::tuner::Tuner> tuner;
  int left_behind = 0, reported = 0;
  std::chrono::milliseconds longest{0};
  std::string after_stop;  // the log as the last stop returned

  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    varnel::test::PulseServer server(440.0);
    EXPECT_EQ(count_of(log.text(), kStreamError), count_of(after_stop, kStreamError))
        << "a stopped stream reported an error";
    ASSERT_TRUE(server.ok()) << server.why();
    if (!tuner) {
      // "Default" is ALSA's pulse PCM while a server runs. The list is made
      // once, as the program does, and its entry serves every later server.
      tuner = std::make_unique<varnel::tuner::Tuner>(
          en::enumerate_input_devices(), varnel::pipeline::make_repaint_callback([passes] { ++*passes; }));
      ASSERT_FALSE(tuner->devices.empty());
      ASSERT_EQ(tuner->devices[0].name, "Default");
    }
    tuner->start(0, 1);
    ASSERT_NE(tuner->running(), nullptr) << std::get<varnel::platform::Error>(tuner->state()).message();
    const int before = passes->load();
    auto limit = std::chrono::steady_clock::now() + 20s;
    while (passes->load() < before + 2 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
    ASSERT_GE(passes->load(), before + 2) << "no analysis of the server's samples";

    const std::string earlier = log.text();
    server.kill_daemon();
    // Even trials stop while the capture meets the server's end; odd ones
    // once the capture has said it ended, or could not (left behind).
    const bool wait_for_report = trial % 2 == 1;
    if (wait_for_report) {
      limit = std::chrono::steady_clock::now() + 10s;
      while (count_of(log.text(), kStreamError) == count_of(earlier, kStreamError) &&
             std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(5ms);
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20 * (trial % 8)));
    }
    const auto start = std::chrono::steady_clock::now();
    tuner->stop();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took, kStopBound);
    longest = std::max(longest, took);

    const std::string now = log.text();
    after_stop = now;
    // One stream, so one thread at most to leave behind.
    const size_t leaves = count_of(now, kLeftBehind) - count_of(earlier, kLeftBehind);
    EXPECT_LE(leaves, 1u) << now.substr(earlier.size());
    const bool behind = leaves > 0;
    const size_t errors = count_of(now, kStreamError) - count_of(earlier, kStreamError);
    // A loaded machine may add an overrun that the capture came back from.
    if (wait_for_report) {
      EXPECT_TRUE(behind || errors >= 1) << now.substr(earlier.size());
    }
    left_behind += behind;
    reported += errors > 0;
    std::printf("trial %2d: stop %4lld ms%s%s\n", trial, static_cast<long long>(took.count()),
                behind ? ", left behind" : "", errors > 0 ? ", its end reported" : "");
    std::fflush(stdout);
  }
  tuner.reset();
  EXPECT_EQ(count_of(log.text(), kStreamError), count_of(after_stop, kStreamError))
      << "a stopped stream reported an error";
  std::printf("%d trials: %d left behind, %d ends reported, longest stop %lld ms\n", kTrials, left_behind,
              reported, static_cast<long long>(longest.count()));
}
