// The live input on a real sound server: PulseAudio with a null sink fed by
// pacat at real time, captured through ALSA's `pulse` PCM.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "platform/audio_device/audio_device.h"
#include "support/pulse_server.h"

namespace ad = varnel::platform::audio_device;
using namespace std::chrono_literals;

namespace {

// Frequency from the first and last rising zero crossings, each placed by
// linear interpolation: for a clean tone far finer than a cent.
double crossing_frequency(const std::vector<float>& x, double rate) {
  double first = -1, last = -1;
  int count = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  return count < 2 ? 0.0 : (count - 1) * rate / (last - first);
}

}  // namespace

TEST(PulseInput, ToneFromTheSoundServerArrivesInRealTime) {
  varnel::test::PulseServer server(440.0);
  ASSERT_TRUE(server.ok()) << server.why();

  auto list = ad::devices();
  ASSERT_TRUE(list.ok());
  std::optional<ad::Device> pulse;
  for (const auto& d : *list) {
    if (auto name = ad::device_name(d); name.ok() && name->ends_with("(pulse)")) pulse = d;
  }
  ASSERT_TRUE(pulse) << "ALSA lists no pulse device";
  auto configs = ad::supported_input_configs(*pulse);
  ASSERT_TRUE(configs.ok()) << configs.error().message();
  ASSERT_FALSE(configs->empty());

  std::mutex mutex;
  std::vector<float> captured;
  auto stream = ad::build_input_stream<float>(
      *pulse, ad::StreamConfig{1, 48000, 1024},
      [&](std::span<const float> block, const ad::InputCallbackInfo&) {
        std::lock_guard lock(mutex);
        captured.insert(captured.end(), block.begin(), block.end());
      },
      nullptr);
  ASSERT_TRUE(stream.ok()) << stream.error().message();
  ASSERT_TRUE(stream->play().ok());
  // The server takes a moment before its first block; measure after it.
  auto size = [&] {
    std::lock_guard lock(mutex);
    return captured.size();
  };
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (size() == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
  ASSERT_GT(size(), 0u) << "no block from the sound server";
  std::this_thread::sleep_for(300ms);
  const size_t before = size();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(1500ms);
  const size_t after = size();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(stream->pause().ok());

  std::lock_guard lock(mutex);
  EXPECT_NEAR(static_cast<double>(after - before) / seconds, 48000.0, 3000.0);
  std::vector<float> tail(captured.end() - 48000, captured.end());
  // A server under load may drop a few milliseconds now and then: the median
  // of short windows looks past such a gap.
  std::vector<double> estimates;
  for (size_t i = 0; i + 4800 <= tail.size(); i += 4800) {
    estimates.push_back(crossing_frequency(std::vector<float>(tail.begin() + i, tail.begin() + i + 4800), 48000.0));
  }
  std::nth_element(estimates.begin(), estimates.begin() + estimates.size() / 2, estimates.end());
  const double hz = estimates[estimates.size() / 2];
  EXPECT_NEAR(1200.0 * std::log2(hz / 440.0), 0.0, 1.0) << hz << " Hz";
}
