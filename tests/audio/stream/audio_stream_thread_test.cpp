#include "audio/stream/audio_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "support/proc_io.h"
#include "support/wav_writer.h"

using namespace varnel::audio;
using namespace varnel::audio::stream;
using namespace std::chrono_literals;
using varnel::platform::sync::BoundedReceiver;
using varnel::platform::sync::bounded_channel;
using varnel::test::le16_samples;
using varnel::test::riff;
using varnel::test::write_temp;
using Clock = std::chrono::steady_clock;

namespace {

enumerator::InputDevice file_entry(const std::string& path) {
  return enumerator::InputDevice{enumerator::FileSource{path}, "tone.wav", 3, 1};
}

// A ring and a wake-up channel whose only sender is the stream's sink, so the
// receiver sees the disconnection when the WAV thread has ended.
struct Rig {
  ringbuffer::SharedRingBuffer ring = ringbuffer::make_shared_ring(8192);
  std::optional<BoundedReceiver<bool>> wake;

  sink::RingBufferSink make_sink() {
    auto [tx, rx] = bounded_channel<bool>();
    wake.emplace(std::move(rx));
    return sink::RingBufferSink(ring, std::move(tx));
  }
  // Waits for the next push and returns the ring's total after it.
  uint64_t next_total() {
    EXPECT_TRUE(wake->recv().has_value());
    return ring->lock()->total();
  }
  // Waits for the next push; the ring's total and its newest n samples,
  // oldest first, read together. A late reader finds several pushes as
  // one: the total is that after some push, never one between two.
  std::pair<uint64_t, std::vector<float>> next_snapshot(size_t n) {
    EXPECT_TRUE(wake->recv().has_value());
    std::vector<float> window(8192);
    auto locked = ring->lock();
    locked->read_into(window);
    return {locked->total(), std::vector<float>(window.end() - long(n), window.end())};
  }
  // True once the WAV thread has released its sink (nobody else holds the ring).
  bool thread_gone_within(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      if (ring.use_count() == 1) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
};

std::string stereo16_file(const std::string& name, size_t frames, uint32_t rate) {
  std::vector<int16_t> s;
  for (size_t i = 0; i < frames; ++i) {
    s.push_back(int16_t(i % 30000));
    s.push_back(int16_t(-1000));
  }
  return write_temp(name, riff().fmt(1, 2, rate, 16).data(le16_samples(s)).bytes);
}

}  // namespace

TEST(TestStream, PeriodIsTheChunkOverTheRateInWholeNanoseconds) {
  EXPECT_EQ(test_stream_period_ns(1024, 48000.0f), 21333333u);
  EXPECT_EQ(test_stream_period_ns(1024, 44100.0f), 23219954u);
}

TEST(TestStream, PlaysTheLeftChannelInChunksAndLoops) {
  Rig rig;
  const auto path = stereo16_file("loop.wav", 2500, 48000);
  const auto t0 = Clock::now();
  auto stream = AudioStream::start(file_entry(path), 1, rig.make_sink(), 48000.0f);
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ(stream->channel_mask(), 1u);
  EXPECT_EQ(stream->input().index, 3u);

  // Playing begins with a wait: the first block comes one period later.
  uint64_t total = 0;
  bool first = true;
  // Blocks of 1024, 1024, then the rest of the list (452), from the start again.
  while (total < 3524) {
    auto [t, newest] = rig.next_snapshot(1024);
    if (first) {
      EXPECT_GE(Clock::now() - t0, std::chrono::nanoseconds(21333333));
    }
    first = false;
    ASSERT_GT(t, total);
    total = t;
    EXPECT_TRUE(t % 2500 == 0 || t % 2500 == 1024 || t % 2500 == 2048) << t;
    ASSERT_GE(t, 1024u);
    for (size_t k = 0; k < 1024; ++k) ASSERT_EQ(newest[k], float((t - 1024 + k) % 2500) / 32768.0f) << t << " " << k;
  }
}

TEST(TestStream, DecodesEveryDepthToFullScale) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<float> want;
  };
  std::vector<uint8_t> fpay(12);
  const float f[3] = {3.5f, -0.25f, 0.0f};
  std::memcpy(fpay.data(), f, 12);
  const std::vector<Case> cases = {
      {"8 bit", riff().fmt(1, 1, 48000, 8).data({0, 128, 255}).bytes, {-1.0f, 0.0f, 127.0f / 128.0f}},
      {"24 bit", riff().fmt(1, 1, 48000, 24).data({0, 0, 0x80, 0, 0, 0, 0xFF, 0xFF, 0x7F}).bytes,
       {-1.0f, 0.0f, 8388607.0f / 8388608.0f}},
      {"32 bit", riff().fmt(1, 1, 48000, 32).data({0, 0, 0, 0x80, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}).bytes,
       {-1.0f, 0.0f, 1.0f}},
      {"float unscaled", riff().fmt(3, 1, 48000, 32).data(fpay).bytes, {3.5f, -0.25f, 0.0f}},
  };
  for (const auto& c : cases) {
    Rig rig;
    auto stream = AudioStream::start(file_entry(write_temp("depth.wav", c.file)), 1, rig.make_sink(), 48000.0f);
    ASSERT_TRUE(stream) << c.what << ": " << stream.error().message();
    const auto [total, newest] = rig.next_snapshot(3);  // the whole file per push
    EXPECT_EQ(total % 3, 0u) << c.what;
    EXPECT_EQ(newest, c.want) << c.what;
  }
}

TEST(TestStream, TruncatedFilePlaysWhatIsThereAndEmptyDataStillWakes) {
  {
    Rig rig;
    auto pay = le16_samples({100, 1, 200, 2, 300});  // cut inside the third frame
    auto path = write_temp("cut.wav", riff().fmt(1, 2, 48000, 16).data(pay, 4000).bytes);
    auto stream = AudioStream::start(file_entry(path), 1, rig.make_sink(), 48000.0f);
    ASSERT_TRUE(stream) << stream.error().message();
    const auto [total, newest] = rig.next_snapshot(3);  // the whole file per push
    EXPECT_EQ(total % 3, 0u);
    EXPECT_EQ(newest, (std::vector<float>{100 / 32768.0f, 200 / 32768.0f, 300 / 32768.0f}));
    const uint64_t later = rig.next_total();
    EXPECT_GT(later, total);
    EXPECT_EQ(later % 3, 0u);
  }
  {
    Rig rig;
    auto path = write_temp("empty.wav", riff().fmt(1, 1, 48000, 16).data({}).bytes);
    auto stream = AudioStream::start(file_entry(path), 1, rig.make_sink(), 48000.0f);
    ASSERT_TRUE(stream);
    EXPECT_EQ(rig.next_total(), 0u);
    EXPECT_EQ(rig.next_total(), 0u);
  }
}

TEST(TestStream, ReleaseWhileWaitingEndsTheThreadAtOnce) {
  Rig rig;
  // 1 Hz: a period of 1024 s, so only the disconnection can end the wait.
  auto path = write_temp("slow.wav", riff().fmt(1, 1, 1, 16).data(le16_samples({5, 6})).bytes);
  {
    auto stream = AudioStream::start(file_entry(path), 1, rig.make_sink(), 1.0f);
    ASSERT_TRUE(stream) << stream.error().message();
    AudioStream moved = std::move(stream).value();  // the handle moves; one release
    // The thread names itself once it runs. Linux keeps 15 bytes of the name.
    const auto named = [] {
      for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "TestAudioStream") return true;
      }
      return false;
    };
    const auto until = Clock::now() + 10s;
    while (!named() && Clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(named());
  }
  EXPECT_TRUE(rig.thread_gone_within(5s));
  EXPECT_EQ(rig.ring->lock()->total(), 0u);  // nothing was pushed
  EXPECT_EQ(rig.wake->recv(), std::nullopt);
}

// A release during the decode of a large file ends the thread there, and its
// memory with it. Decoding this one whole (2 GiB of zeros, 2^26 frames of
// eight channels, then their conversion) takes seconds; stopped, the thread
// reads a small part of it. The file is sparse.
TEST(TestStream, ReleaseDuringTheDecodeEndsTheThreadThere) {
  Rig rig;
  constexpr uint32_t kDataBytes = uint32_t{1} << 31;
  const auto path = varnel::test::write_temp_sparse(
      "long.wav", riff().fmt(1, 8, 192000, 32).tag("data").u32(kDataBytes).bytes, kDataBytes, {});
  const uint64_t before = varnel::test::bytes_read_by_process();
  const auto read_since = [&] { return varnel::test::bytes_read_by_process() - before; };
  {
    auto stream = AudioStream::start(file_entry(path), 1, rig.make_sink(), 48000.0f);
    ASSERT_TRUE(stream) << stream.error().message();
    // Decoding is under way once a megabyte more has been read.
    const auto until = Clock::now() + 60s;
    while (read_since() < (1u << 20) && Clock::now() < until) std::this_thread::sleep_for(1ms);
    ASSERT_GE(read_since(), 1u << 20);
  }
  EXPECT_TRUE(rig.thread_gone_within(60s));
  EXPECT_LT(read_since(), kDataBytes / 2);
  EXPECT_EQ(rig.ring->lock()->total(), 0u);
  std::remove(path.c_str());
}

TEST(TestStream, StartErrorsReachTheCaller) {
  Rig rig;
  auto missing = AudioStream::start(file_entry("/nonexistent/varnel.wav"), 1, rig.make_sink(), 48000.0f);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory");
  auto bad = AudioStream::start(file_entry(write_temp("bad.wav", riff().bytes)), 1, rig.make_sink(), 48000.0f);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "Failed to read enough bytes.");
  // A device id the audio layer never handed out: its text, unchanged.
  enumerator::InputDevice device{enumerator::DeviceSource{999999, false}, "Gone", 0, 2};
  auto dev = AudioStream::start(device, 3, rig.make_sink(), 48000.0f);
  ASSERT_FALSE(dev);
  EXPECT_EQ(dev.error().message(),
            "The requested device is no longer available. For example, it has been unplugged.");
  EXPECT_EQ(rig.ring.use_count(), 1);  // every failed start released its sink
}

TEST(TestStream, ConvertsAFileAtAnotherRateOnce) {
  Rig rig;
  std::vector<int16_t> s(96000);
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / 96000));
  auto path = write_temp("hi.wav", riff().fmt(1, 1, 96000, 16).data(le16_samples(s)).bytes);
  auto stream = AudioStream::start(file_entry(path), 1, rig.make_sink(), 48000.0f);
  ASSERT_TRUE(stream) << stream.error().message();
  // 48000 samples: 46 pushes of 1024, one of 896, then the loop wraps.
  uint64_t total = 0;
  while (total < 49024) {
    const uint64_t t = rig.next_total();
    ASSERT_GT(t, total);
    total = t;
    EXPECT_EQ(t % 48000 % 1024, 0u) << t;
  }
}
