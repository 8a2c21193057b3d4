// The start-up choice of input from the saved record and the command line,
// on a stand-in tuner that records its starts.
#include "app/restore.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace varnel::app {
namespace {

using audio::enumerator::DeviceSource;
using audio::enumerator::InputDevice;
using Start = std::pair<size_t, uint64_t>;

// Test double that records every start request as an (index, mask) pair. After a request it counts
// as running only if the index lies inside its device list and is not listed in `failing`.
struct FakeTuner {
  std::vector<InputDevice> devices;
  float reference_frequency = 440.0f;
  Visualization visualization = Visualization::None;
  std::set<size_t> failing;  // entries whose source does not start
  std::vector<Start> starts;
  bool running = false;

  explicit FakeTuner(std::vector<InputDevice> list = {}) : devices(std::move(list)) {}
  void set_visualization(Visualization v) { visualization = v; }
  void start(size_t index, uint64_t mask) {
    starts.emplace_back(index, mask);
    // An index past the end of the list counts as a failed start. This lets the empty-list test
    // see the request for entry 0 recorded while nothing runs.
    running = index < devices.size() && !failing.contains(index);
  }
};

// Four entries. Two share the name "Line In" (entries 2 and 3), so a lookup by name must take the
// first. One name holds an escaped quote. Appending a file entry gives it index 4.
std::vector<InputDevice> system_list() {
  return {
      {DeviceSource{7, true}, "Default", 0, 2},
      {DeviceSource{3, false}, "USB Mic \"X\"", 1, 1},
      {DeviceSource{7, false}, "Line In", 2, 2},
      {DeviceSource{9, false}, "Line In", 3, 8},
  };
}

// `stored` is the saved record text, absent when there is none. `file` is the command-line path,
// `failing` lists the entries that will not start, and `starts` lists the expected requests in
// order. `reference`, `view` and `warning` are the expected results.
struct Case {
  const char* what;
  std::optional<std::string> stored;
  std::optional<std::string> file;
  std::set<size_t> failing;
  std::vector<Start> starts;
  float reference;
  Visualization view;
  std::optional<std::string_view> warning;
};

// Names the case in test listings instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class Restore : public ::testing::TestWithParam<Case> {};

// The record is restored before the initial input starts. The predicate reports whether the last
// start is running, and the fallback to entry 0 depends on it.
TEST_P(Restore, StartsWhatTheRecordAndTheFileSay) {
  const Case& c = GetParam();
  FakeTuner tuner(system_list());
  tuner.failing = c.failing;
  const auto warning = restore_tuner_state(tuner, c.stored);
  start_initial_input(tuner, c.file, [](const FakeTuner& t) { return t.running; });

  EXPECT_EQ(tuner.starts, c.starts);
  EXPECT_EQ(tuner.reference_frequency, c.reference);
  EXPECT_EQ(tuner.visualization, c.view);
  EXPECT_EQ(warning, c.warning);
}

// Record naming "Line In" with mask 2, reference 441 and the Analysis view. Several cases share
// it.
const std::string kLineIn2 =
    R"((device_name:Some("Line In"),channel_mask:Some(2),reference_frequency:Some(441.0),visualization:Analysis))";

// Without a usable device the start is (0, 3): entry 0 with bits 0 and 1 set. An unreadable record
// or an unknown view name restores nothing and warns of nothing. An unknown device name still
// restores the reference, unclamped, and the view. A file start comes after any restored start,
// always with mask 1, and gets no fallback when it fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, Restore,
    ::testing::Values(
        Case{"no record", std::nullopt, std::nullopt, {}, {{0, 3}}, 440.0f, Visualization::None, std::nullopt},
        Case{"unreadable record", R"((device_name:Some("Line In"),reference_frequency:Some(441.0))",
             std::nullopt, {}, {{0, 3}}, 440.0f, Visualization::None, std::nullopt},
        Case{"unknown view name restores nothing",
             R"((device_name:Some("Line In"),reference_frequency:Some(441.0),visualization:Spectrum))",
             std::nullopt, {}, {{0, 3}}, 440.0f, Visualization::None, std::nullopt},
        Case{"missing device name keeps reference and view",
             "(device_name:None,channel_mask:None,reference_frequency:Some(442.5),visualization:XY)",
             std::nullopt, {}, {{0, 3}}, 442.5f, Visualization::XY, kMissingDeviceName},
        Case{"empty record", "()", std::nullopt, {}, {{0, 3}}, 440.0f, Visualization::None,
             kMissingDeviceName},
        Case{"unknown device keeps reference and view, unclamped",
             R"((device_name:Some("Gone"),channel_mask:Some(1),reference_frequency:Some(50.0),visualization:Scope))",
             std::nullopt, {}, {{0, 3}}, 50.0f, Visualization::Scope, kCouldNotFindDevice},
        Case{"known device with mask: the first of that name", kLineIn2, std::nullopt, {}, {{2, 2}}, 441.0f,
             Visualization::Analysis, std::nullopt},
        Case{"known device without mask gets channels 1 and 2", R"((device_name:Some("Line In")))",
             std::nullopt, {}, {{2, 3}}, 440.0f, Visualization::None, std::nullopt},
        Case{"escaped quote in the name", R"((device_name:Some("USB Mic \"X\""),channel_mask:Some(1)))",
             std::nullopt, {}, {{1, 1}}, 440.0f, Visualization::None, std::nullopt},
        Case{"restored device fails: entry 0 next", kLineIn2, std::nullopt, {2}, {{2, 2}, {0, 3}}, 441.0f,
             Visualization::Analysis, std::nullopt},
        Case{"file overrides the restored device", kLineIn2, "/music/tone.wav", {}, {{2, 2}, {4, 1}}, 441.0f,
             Visualization::Analysis, std::nullopt},
        Case{"failed file start: no fallback", std::nullopt, "/music/tone.wav", {4}, {{4, 1}}, 440.0f,
             Visualization::None, std::nullopt},
        Case{"a record naming the file finds no entry before the file is added",
             R"((device_name:Some("tone.wav"),channel_mask:Some(1),reference_frequency:Some(443.0),visualization:XY))",
             "/music/tone.wav", {}, {{4, 1}}, 443.0f, Visualization::XY, kCouldNotFindDevice}),
    [](const auto& info) {
      // Same renaming as in the note tests: every non-alphanumeric character becomes '_' so the
      // description is a valid test name.
      std::string name = info.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// The file entry takes the last path component as its name and the list size before appending as
// its index. It has one channel and keeps the full path in its source.
TEST(Restore, FileEntryIsAppendedLastWithOneChannel) {
  FakeTuner tuner(system_list());
  start_initial_input(tuner, std::string("/music/tone.wav"), [](const FakeTuner& t) { return t.running; });
  ASSERT_EQ(tuner.devices.size(), 5u);
  const InputDevice& file = tuner.devices.back();
  EXPECT_EQ(file.name, "tone.wav");
  EXPECT_EQ(file.index, 4u);
  EXPECT_EQ(file.channels, 1u);
  EXPECT_EQ(file.source, audio::enumerator::InputSource(audio::enumerator::FileSource{"/music/tone.wav"}));
}

// "Default" is not found in the empty list, yet the start still asks for entry 0 with mask 3. The
// fake records the request and reports nothing running.
TEST(Restore, EmptyListStillAsksForEntryZero) {
  FakeTuner tuner;
  restore_tuner_state(tuner, std::optional<std::string>("(device_name:Some(\"Default\"))"));
  start_initial_input(tuner, std::nullopt, [](const FakeTuner& t) { return t.running; });
  EXPECT_EQ(tuner.starts, (std::vector<Start>{{0, 3}}));
}

}  // namespace
}  // namespace varnel::app
