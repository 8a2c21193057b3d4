// The live input on a real sound server: PulseAudio with a null sink fed by
// pacat at real time, listed by the input list and captured through ALSA's
// `pulse` PCM into the ring, as the tuner starts it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "audio/enumerator/enumerator.h"
#include "audio/ringbuffer/ring_buffer.h"
#include "audio/sink/ring_buffer_sink.h"
#include "audio/stream/audio_stream.h"
#include "platform/sync/bounded_channel.h"
#include "support/pulse_server.h"
#include "support/live_analysis.h"
#include "support/tone_estimate.h"

namespace en = varnel::audio::enumerator;
using namespace std::chrono_literals;

TEST(PulseInput, ToneFromTheSoundServerReachesTheRingInRealTime) {
  varnel::test::PulseServer server(440.0);
  ASSERT_TRUE(server.ok()) << server.why();

  const auto list = en::enumerate_input_devices();
  const en::InputDevice* pulse = nullptr;
  for (const auto& e : list) {
    if (e.name.ends_with("(pulse)")) pulse = &e;
  }
  ASSERT_NE(pulse, nullptr) << "the input list has no pulse entry";
  EXPECT_EQ(pulse->name, "PulseAudio Sound Server (pulse)");
  EXPECT_GE(pulse->channels, 2);

  varnel::test::LiveAnalysis analysis(48000.0f);
  const auto& ring = analysis.ring();
  auto stream = varnel::audio::stream::AudioStream::start(*pulse, 1, analysis.make_sink(), 48000.0f);
  ASSERT_TRUE(stream.ok()) << stream.error().message();
  auto total = [&] { return ring->lock()->total(); };

  // The server takes a moment before its first block; measure after it.
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (total() == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
  ASSERT_GT(total(), 0u) << "no block from the sound server";
  std::this_thread::sleep_for(300ms);
  const uint64_t before = total();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(1500ms);
  const uint64_t after = total();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_NEAR(static_cast<double>(after - before) / seconds, 48000.0, 3000.0);

  std::vector<float> window(8192);
  ring->lock()->read_into(window);
  const double hz = varnel::test::estimate_tone_hz(window, 48000.0, 2048);
  EXPECT_NEAR(1200.0 * std::log2(hz / 440.0), 0.0, 1.0) << hz << " Hz";

  const auto pitch = analysis.median_pitch();
  ASSERT_TRUE(pitch.has_value()) << "no pitch from the detector";
  EXPECT_NEAR(1200.0 * std::log2(*pitch / 440.0), 0.0, 1.0) << *pitch << " Hz";
}
