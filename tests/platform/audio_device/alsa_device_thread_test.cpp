// The layer on real ALSA devices of the test configuration.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/audio_device/alsa_names.h"
#include "platform/audio_device/audio_device.h"
#include "support/alsa_config.h"
#include "support/alsa_test_devices.h"
#include "support/wait.h"

namespace ad = varnel::platform::audio_device;
using ad::SampleFormat;
using namespace std::chrono_literals;

namespace {

class AlsaDevices : public ::testing::Test {
 protected:
  void SetUp() override { devices_ = &varnel::test::AlsaTestDevices::install(VARNEL_BINARY_DIR); }

  // The listed device of a PCM name.
  ad::Device device(const std::string& pcm) {
    auto list = ad::devices();
    EXPECT_TRUE(list.ok());
    for (const auto& d : *list) {
      auto name = ad::device_name(d);
      if (name.ok() && name->ends_with("(" + pcm + ")")) return d;
    }
    ADD_FAILURE() << "no device " << pcm;
    return {};
  }

  const varnel::test::AlsaTestDevices* devices_ = nullptr;
};

// Counts blocks and keeps the errors of one stream. Each error carries how
// far the reader was behind the device's clock when it came: an overrun is
// what the device reports once the reader lags by more than its buffer,
// which a crowded machine may cause, so only unexplained errors count. The
// callbacks share its ownership, as a stream's callbacks must.
struct Recorder : std::enable_shared_from_this<Recorder> {
  Recorder(size_t period_frames, unsigned rate)
      : period(std::chrono::nanoseconds(1'000'000'000LL * static_cast<int64_t>(period_frames) / rate)) {}

  struct Error {
    ad::StreamError error;
    int64_t lag_periods;  // device periods made minus periods read
    int at_block;
  };

  const std::chrono::nanoseconds period;
  std::atomic<int> blocks{0};
  std::atomic<size_t> last_block_samples{0};
  std::mutex mutex;
  std::vector<Error> errors;
  std::vector<char> first_bytes;  // the start of the first block
  // The device's clock starts no earlier than this, with nothing read.
  std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
  int64_t read_since_epoch = 0;

  // Call just before play(): the device's clock (re)starts there.
  void clock_starts() {
    std::lock_guard lock(mutex);
    epoch = std::chrono::steady_clock::now();
    read_since_epoch = 0;
  }
  template <typename T>
  auto data_callback() {
    return [self = shared_from_this()](std::span<const T> block, const ad::InputCallbackInfo&) {
      self->on_block(block);
    };
  }
  ad::ErrorCallback error_callback() {
    return [self = shared_from_this()](const ad::StreamError& e) { self->on_error(e); };
  }
  void on_error(const ad::StreamError& e) {
    std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    errors.push_back({e, (now - epoch) / period - read_since_epoch, blocks.load()});
    // Recovery prepares and restarts the device after this report.
    epoch = now;
    read_since_epoch = 0;
  }
  std::vector<Error> taken_errors() {
    std::lock_guard lock(mutex);
    return errors;
  }
  // The errors that no overrun explains (an overrun needs a lag of more
  // than the buffer).
  std::vector<ad::StreamError> unexplained_errors() {
    std::vector<ad::StreamError> out;
    for (const auto& e : taken_errors()) {
      const bool overrun = e.error == ad::StreamError::backend_specific("Broken pipe") &&
                           e.lag_periods > static_cast<int64_t>(ad::kBufferPeriods);
      if (!overrun) out.push_back(e.error);
    }
    return out;
  }
  template <typename T>
  void on_block(std::span<const T> block) {
    std::lock_guard lock(mutex);
    if (blocks.load() == 0) {
      const char* p = reinterpret_cast<const char*>(block.data());
      first_bytes.assign(p, p + block.size_bytes());
    }
    ++read_since_epoch;
    last_block_samples = block.size();
    ++blocks;
  }
};

using varnel::test::wait_for;

}  // namespace

TEST_F(AlsaDevices, ListsOurDevicesInTheConfigurationsOrderWithReadableNames) {
  auto list = ad::devices();
  ASSERT_TRUE(list.ok()) << list.error().message();
  std::vector<std::string> ours;
  for (const auto& d : *list) {
    EXPECT_FALSE(d.is_default);
    auto name = ad::device_name(d);
    ASSERT_TRUE(name.ok());
    if (name->starts_with("Varnel")) ours.push_back(*name);
  }
  std::vector<std::string> expected;
  for (const auto& d : devices_->devices()) expected.push_back(d.description + " (" + d.pcm + ")");
  EXPECT_EQ(ours, expected);

  // Ids stay what they stand for.
  auto again = ad::devices();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *list);
}

TEST_F(AlsaDevices, DefaultDeviceIsMarkedAndProbes) {
  auto d = ad::default_input_device();
  ASSERT_TRUE(d.ok());
  EXPECT_TRUE(d->is_default);
  EXPECT_EQ(*ad::device_name(*d), "default");
  auto configs = ad::supported_input_configs(*d);
  ASSERT_TRUE(configs.ok());
  ASSERT_EQ(configs->size(), 1u);  // default is varnel_s16 here
  EXPECT_EQ((*configs)[0].format, SampleFormat::I16);
}

TEST_F(AlsaDevices, ConfigurationsAreWhatTheDeviceAccepts) {
  struct Case {
    const char* pcm;
    ad::SupportedInputConfig config;
    ad::DefaultInputConfig default_config;
  };
  const ad::BufferSizeRange range{64, 4096};
  const Case cases[] = {
      {"varnel_96k", {2, 96000, 96000, range, SampleFormat::I32}, {2, 96000, range, SampleFormat::I32}},
      {"varnel_s16", {2, 48000, 48000, range, SampleFormat::I16}, {2, 48000, range, SampleFormat::I16}},
      {"varnel_4ch", {4, 48000, 48000, range, SampleFormat::F32}, {4, 48000, range, SampleFormat::F32}},
      {"varnel_u8", {1, 44100, 44100, range, SampleFormat::U8}, {1, 44100, range, SampleFormat::U8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pcm);
    auto configs = ad::supported_input_configs(device(c.pcm));
    ASSERT_TRUE(configs.ok()) << configs.error().message();
    ASSERT_EQ(configs->size(), 1u);
    EXPECT_EQ((*configs)[0], c.config);
    auto def = ad::default_input_config(device(c.pcm));
    ASSERT_TRUE(def.ok());
    EXPECT_EQ(*def, c.default_config);
  }
}

TEST_F(AlsaDevices, ConverterChannelCountsAreCappedAt64) {
  auto configs = ad::supported_input_configs(device("varnel_file"));
  ASSERT_TRUE(configs.ok());
  // Eight ALSA formats (no 64-bit integers) times channels 1..64.
  EXPECT_EQ(configs->size(), 8u * 64u);
  uint16_t most = 0;
  for (const auto& c : *configs) {
    most = std::max(most, c.channels);
    EXPECT_NE(c.format, SampleFormat::I64);
    EXPECT_NE(c.format, SampleFormat::U64);
  }
  EXPECT_EQ(most, 64);
}

TEST_F(AlsaDevices, UnknownIdIsNoLongerAvailable) {
  const ad::Device nowhere{999999, false};
  EXPECT_EQ(ad::supported_input_configs(nowhere).error().message(), ad::text::device_not_available);
  EXPECT_EQ(ad::device_name(nowhere).error().message(), ad::text::device_not_available);
}

TEST_F(AlsaDevices, StreamDeliversTheDevicesSamplesOnePeriodAtATimeInRealTime) {
  auto rec = std::make_shared<Recorder>(1024, 48000);
  auto stream = ad::build_input_stream<int16_t>(
      device("varnel_s16"), ad::StreamConfig{2, 48000, 1024},
      rec->data_callback<int16_t>(), rec->error_callback());
  ASSERT_TRUE(stream.ok()) << stream.error().message();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(rec->blocks.load(), 0) << "a built stream waits for play";
  const auto start = std::chrono::steady_clock::now();
  rec->clock_starts();
  ASSERT_TRUE(stream->play().ok());
  ASSERT_TRUE(wait_for([&] { return rec->blocks.load() >= 24; }, 10s));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // 24 periods of 1024 frames at 48000 Hz: the device makes them in 0.512 s,
  // and no sooner, however fast the reader.
  EXPECT_GE(seconds, 0.511);
  EXPECT_EQ(rec->last_block_samples.load(), 2048u);
  EXPECT_TRUE(rec->unexplained_errors().empty());

  std::ifstream raw(devices_->dir() + "/s16_48000_2.raw", std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(raw)), {});
  std::lock_guard lock(rec->mutex);
  ASSERT_EQ(rec->first_bytes.size(), 4096u);
  EXPECT_TRUE(std::equal(rec->first_bytes.begin(), rec->first_bytes.end(), file.begin()));
}

TEST_F(AlsaDevices, PauseStopsTheBlocksAndPlayResumes) {
  auto rec = std::make_shared<Recorder>(512, 48000);
  auto stream = ad::build_input_stream<float>(
      device("varnel_4ch"), ad::StreamConfig{4, 48000, 512},
      rec->data_callback<float>(), rec->error_callback());
  ASSERT_TRUE(stream.ok()) << stream.error().message();
  rec->clock_starts();
  ASSERT_TRUE(stream->play().ok());
  ASSERT_TRUE(wait_for([&] { return rec->blocks.load() >= 3; }, 10s));
  // Answered by the capture thread between two reads: no block after it.
  ASSERT_TRUE(stream->pause().ok());
  const int at_pause = rec->blocks.load();
  std::this_thread::sleep_for(100ms);  // several periods of the device
  EXPECT_EQ(rec->blocks.load(), at_pause);
  rec->clock_starts();
  ASSERT_TRUE(stream->play().ok());
  EXPECT_TRUE(wait_for([&] { return rec->blocks.load() >= at_pause + 3; }, 10s));
  EXPECT_EQ(rec->last_block_samples.load(), 2048u);
  EXPECT_TRUE(rec->unexplained_errors().empty());
}

TEST_F(AlsaDevices, RefusedConfigurationsReturnTheLayersText) {
  struct Case {
    const char* pcm;
    ad::StreamConfig config;
    SampleFormat format;
    std::string text;
  };
  const Case cases[] = {
      {"varnel_96k", {2, 48000, 1024}, SampleFormat::I32, ad::text::stream_config_not_supported},
      {"varnel_96k", {2, 96000, 1024}, SampleFormat::I16, ad::text::stream_config_not_supported},
      {"varnel_96k", {3, 96000, 1024}, SampleFormat::I32, ad::text::stream_config_not_supported},
      {"varnel_96k", {2, 96000, 8192}, SampleFormat::I32, ad::text::stream_config_not_supported},
      {"varnel_file", {1, 48000, 1024}, SampleFormat::I64, ad::text::stream_config_not_supported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pcm);
    auto called = std::make_shared<std::atomic<bool>>(false);
    auto stream = ad::build_input_stream_raw(
        device(c.pcm), c.config, c.format,
        [called](const ad::RawInputBlock&, const ad::InputCallbackInfo&) { *called = true; }, nullptr);
    ASSERT_FALSE(stream.ok());
    EXPECT_EQ(stream.error().message(), c.text);
    EXPECT_FALSE(called->load());
  }
  auto missing = ad::build_input_stream_raw(ad::Device{999999, false}, {1, 48000, 1024}, SampleFormat::F32,
                                            [](const ad::RawInputBlock&, const ad::InputCallbackInfo&) {}, nullptr);
  EXPECT_EQ(missing.error().message(), ad::text::device_not_available);
}

TEST_F(AlsaDevices, LostDeviceIsPausedAndReportedOnce) {
  auto rec = std::make_shared<Recorder>(1024, 48000);
  auto stream = ad::build_input_stream<float>(
      device("varnel_lost"), ad::StreamConfig{1, 48000, 1024},
      rec->data_callback<float>(), rec->error_callback());
  ASSERT_TRUE(stream.ok()) << stream.error().message();
  rec->clock_starts();
  ASSERT_TRUE(stream->play().ok());
  ASSERT_TRUE(wait_for([&] { return !rec->unexplained_errors().empty(); }, 10s));
  EXPECT_EQ(rec->blocks.load(), 20);
  const auto errors = rec->unexplained_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], ad::StreamError::device_not_available());
  // Answered by the capture thread: it has stopped reading.
  auto again = stream->play();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), ad::text::stream_device_not_available);
  EXPECT_EQ(rec->blocks.load(), 20);
}

TEST_F(AlsaDevices, LostDefaultDeviceIsNotReported) {
  auto rec = std::make_shared<Recorder>(1024, 48000);
  ad::Device d = device("varnel_lost");
  d.is_default = true;
  auto stream = ad::build_input_stream<float>(
      d, ad::StreamConfig{1, 48000, 1024},
      rec->data_callback<float>(), rec->error_callback());
  ASSERT_TRUE(stream.ok());
  rec->clock_starts();
  ASSERT_TRUE(stream->play().ok());
  // Playing goes on until the capture thread has found the device gone.
  ASSERT_TRUE(wait_for([&] { return !stream->play().ok(); }, 10s));
  EXPECT_EQ(rec->blocks.load(), 20);
  EXPECT_TRUE(rec->unexplained_errors().empty());
}

TEST_F(AlsaDevices, OverrunIsReportedOnceWithAlsasTextAndTheStreamGoesOn) {
  auto rec = std::make_shared<Recorder>(1024, 48000);
  auto stream = ad::build_input_stream<int16_t>(
      device("varnel_s16"), ad::StreamConfig{2, 48000, 1024},
      [rec](std::span<const int16_t> block, const ad::InputCallbackInfo&) {
        // A reader stalled far longer than the device's buffer (85 ms).
        if (rec->blocks.load() == 2) std::this_thread::sleep_for(300ms);
        rec->on_block(block);
      },
      rec->error_callback());
  ASSERT_TRUE(stream.ok());
  rec->clock_starts();
  ASSERT_TRUE(stream->play().ok());
  ASSERT_TRUE(wait_for([&] { return rec->blocks.load() >= 20; }, 10s));
  // The stall's overrun, reported once before the next block. A crowded
  // machine may add overruns of its own, each after a lag past the buffer.
  int at_stall = 0;
  for (const auto& e : rec->taken_errors()) {
    EXPECT_EQ(e.error, ad::StreamError::backend_specific("Broken pipe"));
    if (e.at_block == 3) ++at_stall;
  }
  EXPECT_EQ(at_stall, 1);
  EXPECT_TRUE(rec->unexplained_errors().empty());
}

// A sound server that dies under a running stream, as the test device does
// after 10 periods: its descriptor stays readable, every read fails with an
// overrun, and preparing and starting still succeed. The end is said once;
// the tries to bring it back wait between them, so the turns that read
// nothing stay few (each is followed by a wait of 10 ms or more but the
// first two); a command ends such a wait.
TEST_F(AlsaDevices, ServerThatDiesIsSaidOnceAndTriedAgainAfterGrowingWaits) {
  const std::string previous = std::getenv("ALSA_CONFIG_PATH");
  varnel::test::use_alsa_config(
      devices_->dir() + "/dying.conf",
      "<" + devices_->config_path() + ">\npcm.varnel_dying { type varneltest file \"" + devices_->dir() +
          "/f32_48000_1.raw\" formats [ \"FLOAT_LE\" ] channels 1 rate_min 48000 rate_max 48000 dies_after 10\n"
          "  hint { show on description \"Varnel dying|IOIDInput\" } }\n");
  auto rec = std::make_shared<Recorder>(1024, 48000);
  auto stream = ad::build_input_stream<float>(device("varnel_dying"), ad::StreamConfig{1, 48000, 1024},
                                              rec->data_callback<float>(), rec->error_callback());
  setenv("ALSA_CONFIG_PATH", previous.c_str(), 1);
  ASSERT_TRUE(stream.ok()) << stream.error().message();
  ASSERT_TRUE(stream->play().ok());
  ASSERT_TRUE(wait_for([&] { return !rec->taken_errors().empty(); }, 10s));
  EXPECT_EQ(rec->blocks.load(), 10);

  const uint64_t turns_before = ad::capture_empty_turns();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(1500ms);  // the waits grow past a second
  const uint64_t turns = ad::capture_empty_turns() - turns_before;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(static_cast<double>(turns), 2.0 + 2.0 * seconds / 0.010) << turns << " in " << seconds << " s";
  const auto errors = rec->taken_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].error, ad::StreamError::backend_specific("Broken pipe"));
  EXPECT_EQ(rec->blocks.load(), 10);

  // Answered from within a wait, not left behind.
  EXPECT_TRUE(stream->pause().ok());
  EXPECT_EQ(ad::capture_threads_out(), 0u);
}
