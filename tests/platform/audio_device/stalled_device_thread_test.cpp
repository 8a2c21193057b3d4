// A capture thread caught inside its device for longer than the owner waits
// for it (the test device stalls in every stop): the owner gets its answer
// within the bound and a warning, and the thread, left behind with all it
// uses, calls nobody and ends on its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/audio_device/audio_device.h"
#include "support/alsa_test_devices.h"
#include "support/log_capture.h"
#include "support/wait.h"

namespace ad = varnel::platform::audio_device;
using namespace std::chrono_literals;

namespace {

ad::Device stalling_device() {
  auto list = ad::devices();
  EXPECT_TRUE(list.ok());
  for (const auto& d : *list) {
    auto name = ad::device_name(d);
    if (name.ok() && name->ends_with("(varnel_stall)")) return d;
  }
  ADD_FAILURE() << "no stalling device";
  return {};
}

using varnel::test::wait_for;

}  // namespace

TEST(StalledDevice, OwnerGoesOnAndTheThreadLeftBehindEndsOnItsOwn) {
  varnel::test::AlsaTestDevices::install(VARNEL_BINARY_DIR);
  static_assert(varnel::test::AlsaTestDevices::stall_ms >= 4000, "the stall must outlast the bound well");
  const ad::Device device = stalling_device();

  // The stop meets the stall in the release itself, or in the pause before it.
  for (const bool pause_first : {false, true}) {
    SCOPED_TRACE(pause_first ? "pause, then release" : "release");
    varnel::test::LogCapture log("varnel::audio");
    // The callbacks own what they touch: they may outlive this scope.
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

    // The thread comes back from the stall, closes its device and frees
    // the callbacks, having called neither of them again.
    EXPECT_TRUE(wait_for([&] { return watch.expired(); }, 30s)) << "the thread left behind never ended";
    EXPECT_EQ(blocks->load(), delivered);
    EXPECT_EQ(errors->load(), reported);
  }
}
