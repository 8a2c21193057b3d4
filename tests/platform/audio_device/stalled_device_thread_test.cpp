// A capture thread caught for longer than the owner waits for it, inside its
// device (the test device stalls in every stop) or inside a callback: the
// owner goes on, the callbacks are cut off and dropped by the time it does,
// and the thread, left behind, ends on its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/audio_device/audio_device.h"
#include "support/alsa_test_devices.h"
#include "support/log_capture.h"
#include "support/wait.h"

namespace ad = varnel::platform::audio_device;
using namespace std::chrono_literals;

namespace {

ad::Device device_of(const std::string& pcm) {
  auto list = ad::devices();
  EXPECT_TRUE(list.ok());
  for (const auto& d : *list) {
    auto name = ad::device_name(d);
    if (name.ok() && name->ends_with("(" + pcm + ")")) return d;
  }
  ADD_FAILURE() << "no device " << pcm;
  return {};
}

using varnel::test::wait_for;

}  // namespace

TEST(StalledDevice, OwnerGoesOnAndTheThreadLeftBehindEndsOnItsOwn) {
  varnel::test::AlsaTestDevices::install(VARNEL_BINARY_DIR);
  static_assert(varnel::test::AlsaTestDevices::stall_ms >= 4000, "the stall must outlast the bound well");
  const ad::Device device = device_of("varnel_stall");

  // The stop meets the stall in the release itself, or in the pause before it.
  for (const bool pause_first : {false, true}) {
    SCOPED_TRACE(pause_first ? "pause, then release" : "release");
    varnel::test::LogCapture log("varnel::audio");
    const size_t out_before = ad::capture_threads_out();
    auto blocks = std::make_shared<std::atomic<int>>(0);
    auto errors = std::make_shared<std::atomic<int>>(0);
    auto state = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = state;
    auto stream = ad::build_input_stream<float>(
        device, ad::StreamConfig{1, 48000, 256},
        [blocks, state](std::span<const float>, const ad::InputCallbackInfo&) { ++*blocks; },
        [errors](const ad::StreamError&) { ++*errors; });
    ASSERT_TRUE(stream.ok()) << stream.error().message();
    state.reset();
    ASSERT_TRUE(stream->play().ok());
    ASSERT_TRUE(wait_for([&] { return blocks->load() >= 3; }, 10s));

    std::optional<ad::InputStream> owned(std::move(stream).value());
    const auto start = std::chrono::steady_clock::now();
    if (pause_first) {
      for (auto r : {owned->pause(), owned->play()}) {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), ad::text::stream_device_not_available);
      }
    }
    owned.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 3s);  // one bound of about a second, not the stall
    const int delivered = blocks->load();
    // A crowded machine may add an overrun before the stop; what the stop
    // guarantees is one warning for the stream it leaves behind and no call
    // of either callback after it.
    const int reported = errors->load();
    const std::string warned = log.text();
    const std::string_view leaving = "leaving its stream behind";
    size_t leaves = 0;
    for (size_t at = warned.find(leaving); at != std::string::npos; at = warned.find(leaving, at + 1)) ++leaves;
    EXPECT_EQ(leaves, 1u) << warned;
    EXPECT_TRUE(watch.expired()) << "the callbacks outlived their stream";
    EXPECT_EQ(ad::capture_threads_out(), out_before + 1);

    // The thread comes back from the stall, closes its device and ends,
    // having called neither callback again.
    EXPECT_TRUE(wait_for([&] { return ad::capture_threads_out() == out_before; }, 30s))
        << "the thread left behind never ended";
    EXPECT_EQ(blocks->load(), delivered);
    EXPECT_EQ(errors->load(), reported);
  }
}

// A callback caught in a call when the owner's bound runs out: the release
// waits for that call to end, and nothing is called after it has returned.
TEST(StalledDevice, ReleaseWaitsForACallbackInProgressAndCallsNothingAfter) {
  varnel::test::AlsaTestDevices::install(VARNEL_BINARY_DIR);
  varnel::test::LogCapture log("varnel::audio");
  struct Probe {
    std::atomic<int> blocks{0};
    std::atomic<bool> held{false};      // a call is held in the callback
    std::atomic<bool> let_go{false};    // the test lets it return
    std::atomic<bool> inside{false};
    std::atomic<bool> released{false};  // the stream's destructor has returned
    std::atomic<int> late{0};           // calls that ran after that
  };
  auto probe = std::make_shared<Probe>();
  auto stream = ad::build_input_stream<float>(
      device_of("varnel_4ch"), ad::StreamConfig{4, 48000, 512},
      [probe](std::span<const float>, const ad::InputCallbackInfo&) {
        probe->inside = true;
        if (probe->released) ++probe->late;
        if (++probe->blocks == 3) {
          probe->held = true;
          wait_for([&] { return probe->let_go.load(); }, 60s);
        }
        if (probe->released) ++probe->late;
        probe->inside = false;
      },
      [probe](const ad::StreamError&) {
        if (probe->released) ++probe->late;
      });
  ASSERT_TRUE(stream.ok()) << stream.error().message();
  ASSERT_TRUE(stream->play().ok());
  ASSERT_TRUE(wait_for([&] { return probe->held.load(); }, 10s));

  // The call is let go once the owner has given the thread up, which it says.
  std::thread letting_go([&] {
    wait_for([&] { return log.text().find("leaving its stream behind") != std::string::npos; }, 60s);
    probe->let_go = true;
  });
  { ad::InputStream released = std::move(stream).value(); }
  probe->released = true;
  EXPECT_FALSE(probe->inside.load()) << "the release returned while a callback ran";
  EXPECT_TRUE(probe->let_go.load());
  letting_go.join();
  EXPECT_EQ(probe.use_count(), 1) << "the callbacks outlived their stream";
  EXPECT_TRUE(wait_for([&] { return ad::capture_threads_out() == 0; }, 30s));
  EXPECT_EQ(probe->late.load(), 0);
  EXPECT_EQ(probe->blocks.load(), 3);
}
