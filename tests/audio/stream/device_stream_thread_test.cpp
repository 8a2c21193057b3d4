// Device streams on real ALSA devices of the test configuration, through
// the whole path: device, callback, downmix, resampling, ring.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const auto& e = entry(c.entry);
    varnel::test::LiveAnalysis analysis(48000.0f);
    const auto& ring = analysis.ring();
    auto stream = start_device_stream(handle(e), e.channels, c.mask, 48000, analysis.make_sink());
    ASSERT_TRUE(stream.ok()) << stream.error().message();
    // Past the start (a FIFO's backlog, the converter's delay).
    std::this_thread::sleep_for(300ms);
    const uint64_t before = total(ring);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(600ms);
    const uint64_t after = total(ring);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NEAR(static_cast<double>(after - before) / seconds, 48000.0, 48000.0 * 0.08);

    const auto window = content(ring);
    const double hz = varnel::test::estimate_tone_hz(window, 48000.0);
    EXPECT_NEAR(1200.0 * std::log2(hz / 440.0), 0.0, 1.0) << hz << " Hz";
    const float peak = *std::max_element(window.begin(), window.end());
    EXPECT_NEAR(peak, c.amplitude, 0.02 * c.amplitude + 0.01);

    // And the analysis thread finds it in the live ring.
    const auto pitch = analysis.median_pitch();
    ASSERT_TRUE(pitch.has_value()) << "no pitch from the detector";
    EXPECT_NEAR(1200.0 * std::log2(*pitch / 440.0), 0.0, 1.0) << *pitch << " Hz";
    std::printf("%s: %.0f samples/s into the ring, detector %.4f Hz (%+.3f cents)\n", c.entry,
                static_cast<double>(after - before) / seconds, *pitch, 1200.0 * std::log2(*pitch / 440.0));
  }
}

TEST_F(DeviceStream, ChosenConfigurationsOpenTheStreamWithTheDevicesChannels) {
  // A mask of channel 1 only on the 4-channel device still opens 4 channels
  // (the interleave stride), and sums nothing of the tone on channel 2.
  const auto& e = entry("(varnel_4ch)");
  auto ring = make_shared_ring(8192);
  auto stream = start_device_stream(handle(e), e.channels, 1, 48000, RingBufferSink(ring, std::nullopt));
  ASSERT_TRUE(stream.ok()) << stream.error().message();
  std::this_thread::sleep_for(300ms);
  EXPECT_GT(total(ring), 8192u);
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
  const auto limit = std::chrono::steady_clock::now() + 3s;
  while (log.text().empty() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
  const uint64_t at_loss = total(ring);
  EXPECT_EQ(at_loss, 20u * 1024u);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(total(ring), at_loss);
  EXPECT_EQ(log.text(), "An error occurred on stream: DeviceNotAvailable\n");
}

TEST_F(DeviceStream, AudioStreamOfADeviceEntryRunsUntilReleased) {
  const auto& e = entry("(varnel_s16)");
  auto ring = make_shared_ring(8192);
  {
    auto stream = varnel::audio::stream::AudioStream::start(e, 3, RingBufferSink(ring, std::nullopt), 48000.0f);
    ASSERT_TRUE(stream.ok()) << stream.error().message();
    EXPECT_EQ(stream->input(), e);
    std::this_thread::sleep_for(200ms);
    EXPECT_GT(total(ring), 0u);
  }
  // Released: the callback state with its sink is gone and nothing more comes.
  EXPECT_EQ(ring.use_count(), 1);
  const uint64_t at_release = total(ring);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(total(ring), at_release);
}
