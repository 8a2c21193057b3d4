// The live input on PipeWire, the sound server of a Debian 12 desktop: a
// server of the test's own with a null sink that pw-cat plays a tone into,
// captured through "Default", which is PipeWire's ALSA PCM; and the server
// killed under a running input. That the capture thread waits instead of
// spinning is shown with the layer's count of turns that read nothing: each
// is followed by a wait of a quarter period (5.3 ms here) at least, or by a
// wait before another try of 10 ms at least, so they stay below 200 a
// second however the machine schedules it. A spinning thread makes tens of
// thousands.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "audio/enumerator/enumerator.h"
#include "audio/stream/audio_stream.h"
#include "platform/audio_device/audio_device.h"
#include "support/live_analysis.h"
#include "support/log_capture.h"
#include "support/pipewire_server.h"
#include "support/tone_estimate.h"
#include "support/wait.h"
#include "tuner/tuner.h"

namespace ad = varnel::platform::audio_device;
namespace en = varnel::audio::enumerator;
using namespace std::chrono_literals;

namespace {

constexpr double kToneHz = 196.0;  // G3
constexpr double kEmptyTurnsPerSecond = 200.0;

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The empty turns over `window`, against the bound for the time that
// really passed (a slow machine only lengthens it).
void expect_no_spin_over(std::chrono::milliseconds window, const char* when) {
  const uint64_t before = ad::capture_empty_turns();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(window);
  const uint64_t turns = ad::capture_empty_turns() - before;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(static_cast<double>(turns), 3.0 + kEmptyTurnsPerSecond * seconds)
      << turns << " empty turns in " << seconds << " s " << when;
}

#define SKIP_WITHOUT_PIPEWIRE()                                                             \
  if (!varnel::test::PipeWireServer::installed()) GTEST_SKIP() << "PipeWire is not installed"

}  // namespace

TEST(PipeWireInput, ToneIntoANullSinkReachesTheRingInRealTimeThroughDefault) {
  SKIP_WITHOUT_PIPEWIRE();
  varnel::test::PipeWireServer server(kToneHz, false);
  ASSERT_TRUE(server.ok()) << server.why();

  const auto list = en::enumerate_input_devices();
  ASSERT_FALSE(list.empty());
  ASSERT_EQ(list[0].name, "Default");
  varnel::test::LiveAnalysis analysis(48000.0f);
  const auto& ring = analysis.ring();
  auto stream = varnel::audio::stream::AudioStream::start(list[0], 1, analysis.make_sink(), 48000.0f);
  ASSERT_TRUE(stream.ok()) << stream.error().message();
  auto total = [&] { return ring->lock()->total(); };

  // The server links the stream to the sink a moment after it starts.
  ASSERT_TRUE(varnel::test::wait_for([&] { return total() > 48000; }, 20s)) << "no second of audio from PipeWire";
  const uint64_t before = total();
  const auto start = std::chrono::steady_clock::now();
  expect_no_spin_over(1500ms, "while capturing");
  const uint64_t frames = total() - before;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The server's clock sets the pace: never more than real time and what a
  // buffer held, and a stream that keeps up.
  EXPECT_LE(static_cast<double>(frames), 48000.0 * seconds + 16384.0);
  EXPECT_GE(static_cast<double>(frames), 48000.0 * seconds * 0.5);

  std::vector<float> window(8192);
  ring->lock()->read_into(window);
  const double hz = varnel::test::estimate_tone_hz(window, 48000.0, 2048);
  EXPECT_NEAR(1200.0 * std::log2(hz / kToneHz), 0.0, 1.0) << hz << " Hz";
  const auto pitch = analysis.median_pitch();
  ASSERT_TRUE(pitch.has_value()) << "no pitch from the detector";
  EXPECT_NEAR(1200.0 * std::log2(*pitch / kToneHz), 0.0, 1.0) << *pitch << " Hz";
}

TEST(PipeWireKill, EveryStopReturnsAndTheCaptureWaitsWhileTheServerIsDead) {
  SKIP_WITHOUT_PIPEWIRE();
  constexpr int kTrials = 3;
  constexpr const char* kStreamError = "An error occurred on stream";
  varnel::test::LogCapture log(std::vector<std::string>{"varnel::audio", "varnel::audio::stream"});
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    varnel::test::PipeWireServer server(kToneHz, false);
    ASSERT_TRUE(server.ok()) << server.why();
    varnel::tuner::Tuner tuner(en::enumerate_input_devices(),
                               varnel::pipeline::make_repaint_callback([] {}));
    ASSERT_FALSE(tuner.devices.empty());
    ASSERT_EQ(tuner.devices[0].name, "Default");
    tuner.start(0, 1);
    ASSERT_NE(tuner.running(), nullptr) << std::get<varnel::platform::Error>(tuner.state()).message();
    auto shown_cents = [&]() -> std::optional<double> {
      const auto result = tuner.analysis();
      if (!result || !result->pitch) return std::nullopt;
      return 1200.0 * std::log2(*result->pitch / kToneHz);
    };
    ASSERT_TRUE(varnel::test::wait_for([&] { return shown_cents() && std::abs(*shown_cents()) < 1.0; }, 20s))
        << "no G3 from the server's samples";

    const size_t errors_before = count_of(log.text(), kStreamError);
    server.kill_server();
    // The capture says once that its stream ended, then waits between its
    // tries to bring it back: later turns read nothing, and are few.
    ASSERT_TRUE(varnel::test::wait_for([&] { return count_of(log.text(), kStreamError) > errors_before; }, 10s))
        << log.text();
    const size_t errors_said = count_of(log.text(), kStreamError);
    expect_no_spin_over(trial == 0 ? 1500ms : 300ms, "with the server dead");
    // Nothing came back, so the outage is not said again, and the tuner
    // shows the note it showed.
    EXPECT_EQ(count_of(log.text(), kStreamError), errors_said) << log.text();
    ASSERT_TRUE(shown_cents().has_value());
    EXPECT_NEAR(*shown_cents(), 0.0, 5.0);

    // The stop ends a wait between two tries at once; the bound is the
    // layer's own for a thread that does not answer.
    const auto start = std::chrono::steady_clock::now();
    tuner.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
  }
}
