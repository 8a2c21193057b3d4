#include "tuner/tuner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "audio/stream/test_samples.h"
#include "platform/error/failure.h"
#include "platform/wav/wav_reader.h"
#include "support/alloc_counter.h"
#include "support/wav_writer.h"
#include "support/wait.h"

namespace fs = std::filesystem;
using varnel::audio::enumerator::FileSource;
using varnel::audio::enumerator::InputDevice;
using varnel::tuner::Tuner;
using varnel::tuner::Visualization;

namespace {

// A 16-bit PCM mono WAV file of a 440 Hz sine.
void write_wav(const fs::path& path, uint32_t rate, uint32_t frames) {
  std::vector<int16_t> samples(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    samples[i] = static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate)));
  }
  const auto bytes = varnel::test::riff().fmt(1, 1, rate, 16).data(varnel::test::le16_samples(samples)).bytes;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The ids of this process's threads whose name is `name` (Linux shows at
// most 15 bytes of it).
std::set<std::string> threads_named(const std::string& name) {
  std::set<std::string> ids;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line == name.substr(0, 15)) ids.insert(task.path().filename().string());
  }
  return ids;
}

std::set<std::string> analysis_threads() { return threads_named("Pitch Detector"); }
std::set<std::string> wav_threads() { return threads_named("TestAudioStreamBackend"); }

// Thread counts settle: a new thread names itself once it runs, a joined
// one leaves the task list a moment after the join, and the detached WAV
// thread ends on its own soon after its stop.
// Polls for up to 10 s: a crowded machine may take seconds for a first pass.
bool eventually(const std::function<bool()>& condition) {
  return varnel::test::wait_for(condition, std::chrono::seconds(10));
}

std::string state_text(const Tuner& tuner) {
  if (tuner.running() != nullptr) return "Running";
  return std::get<varnel::platform::Error>(tuner.state()).message();
}

class TunerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tuner_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    EXPECT_TRUE(eventually([] { return wav_threads().empty(); }));
    fs::remove_all(dir_);
  }

  // A file entry; `channels` other than 1 stands in for a device's count.
  InputDevice file_entry(size_t index, const std::string& name, uint32_t rate, uint16_t channels = 1) {
    const fs::path path = dir_ / name;
    write_wav(path, rate, 4800);
    return InputDevice{FileSource{path.string()}, name, index, channels};
  }

  static varnel::pipeline::RepaintCallback counting_repaint(std::shared_ptr<std::atomic<int>> count) {
    return varnel::pipeline::make_repaint_callback([count] { count->fetch_add(1); });
  }

  fs::path dir_;
};

}  // namespace

TEST_F(TunerTest, StartsUninitializedAndRunsTheWavEntry) {
  auto repaints = std::make_shared<std::atomic<int>>(0);
  Tuner tuner({file_entry(0, "tone.wav", 48000)}, counting_repaint(repaints));
  EXPECT_EQ(state_text(tuner), "Uninitialized");
  EXPECT_EQ(tuner.waveform(), nullptr);
  EXPECT_FALSE(tuner.analysis()->pitch.has_value());

  tuner.start(0, 1);
  ASSERT_EQ(state_text(tuner), "Running");
  EXPECT_EQ(tuner.running()->stream.input().name, "tone.wav");
  EXPECT_EQ(tuner.running()->stream.channel_mask(), 1u);
  EXPECT_TRUE(eventually([] { return analysis_threads().size() == 1; }));
  EXPECT_TRUE(eventually([&] { return repaints->load() > 0; }));

  tuner.stop();
  EXPECT_EQ(state_text(tuner), "Uninitialized");
  EXPECT_TRUE(eventually([] { return analysis_threads().empty(); }));
}

TEST_F(TunerTest, SameEntryAndMaskIsANoOp) {
  Tuner tuner({file_entry(0, "tone.wav", 48000)}, counting_repaint(std::make_shared<std::atomic<int>>()));
  tuner.start(0, 1);
  ASSERT_EQ(state_text(tuner), "Running");
  ASSERT_TRUE(eventually([] { return analysis_threads().size() == 1; }));
  const auto thread_before = analysis_threads();
  const auto* stream_before = &tuner.running()->stream;
  {
    varnel::test::AllocationCounter allocations;
    for (int i = 0; i < 100; ++i) tuner.start(0, 1);
    EXPECT_EQ(allocations.count(), 0u);
  }
  EXPECT_EQ(analysis_threads(), thread_before);
  EXPECT_EQ(&tuner.running()->stream, stream_before);
}

TEST_F(TunerTest, MaskIsComparedAsPassedNotAsLimited) {
  // On a mono entry mask 3 runs as 1, so asking for 3 again restarts.
  Tuner tuner({file_entry(0, "tone.wav", 48000)}, counting_repaint(std::make_shared<std::atomic<int>>()));
  tuner.start(0, 3);
  ASSERT_EQ(state_text(tuner), "Running");
  EXPECT_EQ(tuner.running()->stream.channel_mask(), 1u);
  ASSERT_TRUE(eventually([] { return analysis_threads().size() == 1; }));
  const auto first = analysis_threads();
  tuner.start(0, 3);
  ASSERT_EQ(state_text(tuner), "Running");
  EXPECT_EQ(tuner.running()->stream.channel_mask(), 1u);
  ASSERT_TRUE(eventually([&] { auto now = analysis_threads(); return now.size() == 1 && now != first; }));
}

TEST_F(TunerTest, RunningMaskIsTheEntrysChannelsOfTheRequest) {
  Tuner tuner({file_entry(0, "two.wav", 48000, 2), file_entry(1, "none.wav", 48000, 0),
               file_entry(2, "many.wav", 48000, 64)},
              counting_repaint(std::make_shared<std::atomic<int>>()));
  const struct {
    size_t index;
    uint64_t requested;
    uint64_t effective;
  } cases[] = {{0, 0b1110, 0b0010}, {1, 3, 0}, {2, 3, 3}, {2, ~uint64_t{0}, ~uint64_t{0}}};
  for (const auto& c : cases) {
    tuner.start(c.index, c.requested);
    ASSERT_EQ(state_text(tuner), "Running");
    EXPECT_EQ(tuner.running()->stream.channel_mask(), c.effective) << c.index;
  }
}

TEST_F(TunerTest, UnknownIndexStopsTheRunAndSaysSo) {
  Tuner tuner({file_entry(0, "tone.wav", 48000)}, counting_repaint(std::make_shared<std::atomic<int>>()));
  tuner.start(0, 1);
  ASSERT_EQ(state_text(tuner), "Running");
  tuner.start(7, 1);
  EXPECT_EQ(state_text(tuner), "Device not found 7");
  EXPECT_TRUE(eventually([] { return analysis_threads().empty(); }));
  EXPECT_TRUE(eventually([] { return wav_threads().empty(); }));
}

TEST_F(TunerTest, MissingFileFailsWithTheReadersErrorAndLeavesNothingRunning) {
  const std::string missing = (dir_ / "gone.wav").string();
  Tuner tuner({InputDevice{FileSource{missing}, "gone.wav", 0, 1}},
              counting_repaint(std::make_shared<std::atomic<int>>()));
  const std::string reader_error = varnel::platform::wav::WavReader::open(missing).error().message();
  ASSERT_FALSE(reader_error.empty());
  tuner.start(0, 1);
  EXPECT_EQ(state_text(tuner), reader_error);
  EXPECT_TRUE(eventually([] { return analysis_threads().empty(); }));
  // In the error state the same call is carried out again.
  write_wav(missing, 48000, 4800);
  tuner.start(0, 1);
  EXPECT_EQ(state_text(tuner), "Running");
}

// What a file cannot make us do: block on a FIFO, convert from a rate the
// converter refuses, or hold more than ten minutes or 2^26 samples (sparse
// files whose headers claim gigabytes). Each is refused at the start, as the
// state's text, and nothing runs.
TEST_F(TunerTest, AFileThatCannotPlayBecomesTheStateText) {
  namespace t = varnel::test;
  const auto header = [&](const std::string& name, uint32_t rate, uint32_t data_bytes, uint64_t file_bytes) {
    const fs::path path = dir_ / name;
    const auto bytes = t::riff().fmt(1, 1, rate, 16).tag("data").u32(data_bytes).bytes;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    fs::resize_file(path, file_bytes);  // the rest is a hole: nothing on disk
    return path.string();
  };
  const fs::path fifo = dir_ / "fifo.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string want;
  } cases[] = {
      {fifo.string(), varnel::platform::wav::kNotRegularFile},
      {header("10hz.wav", 10, 2000, 2044), "Cannot resample from 10 Hz to 48000 Hz: the blocks would be too large"},
      {header("0hz.wav", 0, 2000, 2044),
       "Input and output sample rates must both be > 0. Provided input: 0, provided output: 48000"},
      {header("30hz.wav", 30, 2'000'000, 2'000'044), varnel::audio::stream::kTestFileTooLong},
      {header("sparse.wav", 48000, 0xFFFFFFF0u, uint64_t{1} << 32), varnel::audio::stream::kTestFileTooLong},
      {header("192k.wav", 192000, 200'000'000, 200'000'044), varnel::audio::stream::kTestFileTooLarge},
  };
  std::vector<InputDevice> entries;
  for (const auto& c : cases) entries.push_back(InputDevice{FileSource{c.path}, "f", entries.size(), 1});
  Tuner tuner(entries, counting_repaint(std::make_shared<std::atomic<int>>()));
  for (size_t i = 0; i < std::size(cases); ++i) {
    tuner.start(i, 1);
    EXPECT_EQ(state_text(tuner), cases[i].want) << cases[i].path;
  }
  EXPECT_TRUE(wav_threads().empty());
  EXPECT_TRUE(eventually([] { return analysis_threads().empty(); }));
}

TEST_F(TunerTest, AFailingStartAfterARunKeepsTheLastAnalysis) {
  auto repaints = std::make_shared<std::atomic<int>>(0);
  Tuner tuner({file_entry(0, "tone.wav", 48000), InputDevice{FileSource{(dir_ / "gone.wav").string()}, "gone.wav", 1, 1}},
              counting_repaint(repaints));
  tuner.start(0, 1);
  ASSERT_TRUE(eventually([&] { return repaints->load() > 2; }));
  tuner.start(1, 1);
  ASSERT_NE(state_text(tuner), "Running");
  const auto last = tuner.analysis();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(tuner.analysis(), last);
}

TEST_F(TunerTest, AnalysisRateFollowsTheFileHeader) {
  Tuner tuner({file_entry(0, "cd.wav", 44100), file_entry(1, "dat.wav", 48000), file_entry(2, "hi.wav", 96000)},
              counting_repaint(std::make_shared<std::atomic<int>>()));
  tuner.set_visualization(Visualization::Scope);
  const struct {
    size_t index;
    float rate;
  } cases[] = {{0, 44100.0f}, {1, 48000.0f}, {2, 48000.0f}, {0, 44100.0f}};
  for (const auto& c : cases) {
    tuner.start(c.index, 1);
    ASSERT_EQ(state_text(tuner), "Running");
    // Snapshots of this run: the old run's thread has been joined, so a
    // snapshot with the new rate proves the restart.
    ASSERT_TRUE(eventually([&] {
      auto w = tuner.waveform();
      return w != nullptr && w->sample_rate == c.rate;
    })) << c.index;
  }
}

TEST_F(TunerTest, RestartStopsTheOldRunBeforeTheNewOneStarts) {
  // Each run's snapshots count samples from 0 in a ring of its own. Once a
  // restart has returned, no snapshot of the old run may appear, so the
  // positions seen afterwards never fall back.
  Tuner tuner({file_entry(0, "a.wav", 48000), file_entry(1, "b.wav", 48000)},
              counting_repaint(std::make_shared<std::atomic<int>>()));
  tuner.set_visualization(Visualization::XY);
  for (int turn = 0; turn < 4; ++turn) {
    tuner.start(static_cast<size_t>(turn % 2), 1);
    ASSERT_EQ(state_text(tuner), "Running");
    // The old run's thread is joined: what the slot holds now is its last
    // word, and whatever replaces it comes from the new run.
    const auto before = tuner.waveform();
    EXPECT_TRUE(eventually([] { return analysis_threads().size() == 1; }));
    ASSERT_TRUE(eventually([&] { return tuner.waveform() != before; }));
    uint64_t last = 0;
    for (int i = 0; i < 10; ++i) {
      auto w = tuner.waveform();
      EXPECT_GE(w->position, last);
      last = w->position;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_LE(wav_threads().size(), 2u);
    EXPECT_TRUE(eventually([] { return wav_threads().size() == 1; }));
  }
}

TEST_F(TunerTest, VisualizationSetsTheFlagsTheAnalysisReads) {
  Tuner tuner({file_entry(0, "tone.wav", 48000)}, counting_repaint(std::make_shared<std::atomic<int>>()));
  EXPECT_EQ(tuner.visualization(), Visualization::None);
  const struct {
    Visualization view;
    bool analysis_enabled;
    bool waveform_wanted;
  } steps[] = {
      {Visualization::Analysis, true, false}, {Visualization::Analysis, true, false},
      {Visualization::Scope, false, true},    {Visualization::XY, false, true},
      {Visualization::None, false, false},    {Visualization::None, false, false},
  };
  for (const auto& step : steps) {
    tuner.set_visualization(step.view);
    EXPECT_EQ(tuner.visualization(), step.view);
    EXPECT_EQ(tuner.analysis_enabled(), step.analysis_enabled);
    EXPECT_EQ(tuner.waveform_wanted(), step.waveform_wanted);
  }

  // The running analysis follows: snapshots while a scope view is chosen,
  // and the last one kept after it is left.
  tuner.start(0, 1);
  EXPECT_EQ(tuner.waveform(), nullptr);
  tuner.set_visualization(Visualization::Analysis);
  ASSERT_TRUE(eventually([&] { return tuner.analysis()->series.size() == 5; }));
  EXPECT_EQ(tuner.waveform(), nullptr);
  tuner.set_visualization(Visualization::Scope);
  ASSERT_TRUE(eventually([&] { return tuner.waveform() != nullptr; }));
  tuner.set_visualization(Visualization::None);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a pass under way may still publish
  const auto kept = tuner.waveform();
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(tuner.waveform(), kept);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(tuner.analysis()->series.empty());
}

TEST_F(TunerTest, AFailedAnalysisThreadFailsTheStopOnTheMainThread) {
  // A repaint that throws ends the analysis thread by a failure; the stop
  // that notices it fails on the main thread instead of going on.
  auto thrown = std::make_shared<std::atomic<int>>(0);
  auto failing = varnel::pipeline::make_repaint_callback([thrown] {
    thrown->fetch_add(1);
    throw std::runtime_error("injected");
  });
  // The thread has failed once its callback has thrown and it is gone.
  auto failed = [&](int throws) {
    return eventually([&] { return thrown->load() == throws && analysis_threads().empty(); });
  };
  {
    Tuner tuner({file_entry(0, "tone.wav", 48000), file_entry(1, "other.wav", 48000)}, failing);
    tuner.start(0, 1);
    ASSERT_EQ(state_text(tuner), "Running");
    ASSERT_TRUE(failed(1));
    try {
      tuner.start(1, 1);
      FAIL() << "the restart went on past a failed analysis thread";
    } catch (const varnel::platform::Failure& failure) {
      EXPECT_EQ(failure.text(), "thread to stop");
    }
    // The source went first, and nothing new was opened.
    EXPECT_EQ(state_text(tuner), "Uninitialized");
    EXPECT_TRUE(eventually([] { return wav_threads().empty(); }));
  }
  {
    // Released without a stop first: the destructor cannot throw, it logs.
    Tuner tuner({file_entry(0, "tone.wav", 48000)}, failing);
    tuner.start(0, 1);
    ASSERT_TRUE(failed(2));
  }
}
