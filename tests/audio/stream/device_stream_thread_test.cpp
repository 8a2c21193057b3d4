// Device streams on real ALSA devices of the test configuration, through
// the whole path: device, callback, downmix, resampling, ring.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <sstream>
#include <thread>

#include "audio/enumerator/enumerator.h"
#include "audio/ringbuffer/ring_buffer.h"
#include "audio/sink/ring_buffer_sink.h"
#include "audio/stream/audio_stream.h"
#include "audio/stream/device_stream.h"
#include "platform/log/log.h"
#include "platform/sync/bounded_channel.h"
#include "support/alsa_test_devices.h"
#include "support/log_capture.h"
#include "support/live_analysis.h"
#include "support/tone_estimate.h"

namespace ad = varnel::platform::audio_device;
namespace en = varnel::audio::enumerator;
using varnel::audio::ringbuffer::make_shared_ring;
using varnel::audio::ringbuffer::SharedRingBuffer;
using varnel::audio::sink::RingBufferSink;
using varnel::audio::stream::start_device_stream;
using namespace std::chrono_literals;

namespace {

class DeviceStream : public ::testing::Test {
 protected:
  void SetUp() override {
    varnel::test::AlsaTestDevices::install(VARNEL_BINARY_DIR);
    list_ = en::enumerate_input_devices();
  }

  const en::InputDevice& entry(const std::string& name_end) {
    for (const auto& e : list_) {
      if (e.name.ends_with(name_end)) return e;
    }
    throw std::runtime_error("no entry " + name_end);
  }

  static ad::Device handle(const en::InputDevice& e) {
    const auto d = std::get<en::DeviceSource>(e.source);
    return ad::Device{d.id, d.is_default};
  }

  // Polls `done` for up to 10 s.
  static bool wait_until(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  static uint64_t total(const SharedRingBuffer& ring) { return ring->lock()->total(); }

  static std::vector<float> content(const SharedRingBuffer& ring) {
    std::vector<float> window(ring->lock()->capacity());
    ring->lock()->read_into(window);
    return window;
  }

  std::vector<en::InputDevice> list_;
};

}  // namespace

TEST_F(DeviceStream, EveryTestDeviceReachesTheRingAtTheAnalysisRateWithItsTone) {
  struct Case {
    const char* entry;
    uint64_t mask;
    double amplitude;  // of the mono sum
  };
  const Case cases[] = {
      {"(varnel_file)", 1, 0.5},  // F32 mono, no conversion
      {"(varnel_96k)", 1, 0.5},   // S32, 96000 Hz through the resampling sink
      {"(varnel_s16)", 3, 1.0},   // S16, both channels summed
      {"(varnel_4ch)", 4, 0.5},   // F32, the tone on channel 2 only
      {"(varnel_u8)", 1, 0.5},    // U8, 44100 Hz through the resampling sink
      {"Default", 1, 0.5},        // the default device (varnel_s16 here)
  };
  using Clock = std::chrono::steady_clock;
  // The ring's count at a moment between two clock readings.
  struct Reading {
    Clock::time_point earliest;
    uint64_t count;
    Clock::time_point latest;
  };
  const auto reading = [](const SharedRingBuffer& ring) {
    const auto earliest = Clock::now();
    const uint64_t count = total(ring);
    return Reading{earliest, count, Clock::now()};
  };
  const auto seconds = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
  };
  varnel::test::LogCapture log("varnel::audio::stream");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const auto& e = entry(c.entry);
    varnel::test::LiveAnalysis analysis(48000.0f);
    const auto& ring = analysis.ring();
    auto stream = start_device_stream(handle(e), e.channels, c.mask, 48000, analysis.make_sink());
    ASSERT_TRUE(stream.ok()) << stream.error().message();
    // Past the start (a FIFO's backlog, the converter's delay).
    std::this_thread::sleep_for(300ms);
    const std::string log_before = log.text();
    const Reading first = reading(ring);

    // The analysis thread finds the tone in the live ring.
    const auto pitch = analysis.median_pitch();
    ASSERT_TRUE(pitch.has_value()) << "no pitch from the detector";
    EXPECT_NEAR(1200.0 * std::log2(*pitch / 440.0), 0.0, 1.0) << *pitch << " Hz";

    // The device's clock makes 48000 samples a second of the ring's rate; the
    // ring's count lags it by at most the device's buffer (4 periods of 1024
    // frames, under 0.1 s), unless the device overran, which is logged.
    while (seconds(first.latest, Clock::now()) < 1.5) std::this_thread::sleep_for(50ms);
    const Reading last = reading(ring);
    const double made = static_cast<double>(last.count - first.count);
    const double slack = 48000.0 * 0.1;
    EXPECT_LE(made, 48000.0 * seconds(first.earliest, last.latest) + slack);
    if (log.text() == log_before) {
      EXPECT_GE(made, 48000.0 * seconds(first.latest, last.earliest) - slack);
    }

    const auto window = content(ring);
    const double hz = varnel::test::estimate_tone_hz(window, 48000.0);
    EXPECT_NEAR(1200.0 * std::log2(hz / 440.0), 0.0, 1.0) << hz << " Hz";
    const float peak = *std::max_element(window.begin(), window.end());
    EXPECT_NEAR(peak, c.amplitude, 0.02 * c.amplitude + 0.01);
    std::printf("%s: %.0f samples/s into the ring, detector %.4f Hz (%+.3f cents)\n", c.entry,
                made / seconds(first.earliest, last.latest), *pitch, 1200.0 * std::log2(*pitch / 440.0));
  }
}

TEST_F(DeviceStream, ChosenConfigurationsOpenTheStreamWithTheDevicesChannels) {
  // A mask of channel 1 only on the 4-channel device still opens 4 channels
  // (the interleave stride), and sums nothing of the tone on channel 2.
  const auto& e = entry("(varnel_4ch)");
  auto ring = make_shared_ring(8192);
  auto stream = start_device_stream(handle(e), e.channels, 1, 48000, RingBufferSink(ring, std::nullopt));
  ASSERT_TRUE(stream.ok()) << stream.error().message();
  EXPECT_TRUE(wait_until([&] { return total(ring) > 8192u; }));
  const auto window = content(ring);
  EXPECT_EQ(*std::max_element(window.begin(), window.end()), 0.0f);
}

TEST_F(DeviceStream, FailuresReturnTheLayersTextAndLeaveNoStream) {
  struct Case {
    ad::Device device;
    std::string text;
  };
  ad::Device broken{};
  const auto all = ad::devices();
  for (const auto& d : *all) {
    if (ad::device_name(d)->ends_with("(varnel_broken)")) broken = d;
  }
  const Case cases[] = {
      {ad::Device{999999, false}, ad::text::device_not_available},
      {broken, ad::text::device_not_available},
  };
  for (const auto& c : cases) {
    auto ring = make_shared_ring(8192);
    auto [tx, rx] = varnel::platform::sync::bounded_channel<bool>();
    auto stream = start_device_stream(c.device, 2, 3, 48000, RingBufferSink(ring, tx));
    ASSERT_FALSE(stream.ok());
    EXPECT_EQ(stream.error().message(), c.text);
    // The sink was released: the ring has no other holder and no sender is left.
    EXPECT_EQ(ring.use_count(), 1);
    { auto last_sender = std::move(tx); }
    EXPECT_EQ(rx.recv(), std::nullopt);
    EXPECT_EQ(total(ring), 0u);
  }
}

TEST_F(DeviceStream, LostDeviceIsPausedWithOneWarningAndNoMoreBlocks) {
  varnel::test::LogCapture log("varnel::audio::stream");
  const auto& e = entry("(varnel_lost)");
  auto ring = make_shared_ring(8192);
  auto stream = start_device_stream(handle(e), e.channels, 1, 48000, RingBufferSink(ring, std::nullopt));
  ASSERT_TRUE(stream.ok()) << stream.error().message();
  // 20 periods of 1024 frames: 0.43 s.
  const std::string lost = "An error occurred on stream: DeviceNotAvailable\n";
  ASSERT_TRUE(wait_until([&] { return log.text().find(lost) != std::string::npos; }));
  EXPECT_EQ(total(ring), 20u * 1024u);
  // Answered by the capture thread: it has stopped reading.
  EXPECT_FALSE(stream->play().ok());
  EXPECT_EQ(total(ring), 20u * 1024u);
  // Reported once; a crowded machine may add overruns before it.
  std::string text = log.text();
  for (size_t at; (at = text.find("An error occurred on stream: BackendSpecific")) != std::string::npos;)
    text.erase(at, text.find('\n', at) + 1 - at);
  EXPECT_EQ(text, lost);
}

TEST_F(DeviceStream, AudioStreamOfADeviceEntryRunsUntilReleased) {
  const auto& e = entry("(varnel_s16)");
  auto ring = make_shared_ring(8192);
  {
    auto stream = varnel::audio::stream::AudioStream::start(e, 3, RingBufferSink(ring, std::nullopt), 48000.0f);
    ASSERT_TRUE(stream.ok()) << stream.error().message();
    EXPECT_EQ(stream->input(), e);
    EXPECT_TRUE(wait_until([&] { return total(ring) > 0u; }));
  }
  // Released: the callback state with its sink is gone, so nothing more comes.
  EXPECT_EQ(ring.use_count(), 1);
}
