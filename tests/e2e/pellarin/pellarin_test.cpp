// The real program under a private Xvfb: its window, a normal close that keeps
// the store, the restore at the next start, and the dirty exit without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/store.h"
#include "pellarin_under_x.h"
#include "support/alsa_test_devices.h"

namespace {

namespace fs = std::filesystem;
namespace store = varnel::platform::store;
using namespace std::chrono_literals;
using varnel::test::read_file;

class Program : public varnel::test::PellarinUnderX {
 protected:
  // The log settings, before a test's own entries.
  static std::vector<std::string> env(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> e = {"PELLARIN_LOG=varnel::app=warn", "PELLARIN_LOG_STYLE=never"};
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
  }

  // Runs the program until its window shows, then closes it as a window
  // manager would; the exit status. `extra` is applied after env().
  int run_and_close(const std::vector<std::string>& args, const std::string& log,
                    const std::vector<std::string>& extra = {}) {
    start(kProgram, args, env(extra), log);
    auto window = wait_for_window("Pellarin", 30s);
    EXPECT_TRUE(window) << "no window titled Pellarin\n" << read_file(dir() / log);
    if (!window) return -1;
    auto size = window_size(*window);
    EXPECT_EQ(size, std::make_pair(800, 800));
    std::this_thread::sleep_for(1500ms);  // frames drawn while the input runs
    EXPECT_TRUE(close_window(*window));
    return wait_exit(30s);
  }

  std::string stored_state() {
    auto store = store::Storage::load(store_path());
    EXPECT_TRUE(store.ok());
    return store.ok() ? store->get("tuner_state").value_or("") : "";
  }

};

TEST_F(Program, NormalCloseKeepsTheStoreAndTheNextStartRestoresIt) {
  // Two seconds of a 440 Hz sine.
  varnel::test::write_file(dir() / "tone.wav", varnel::test::sine_wav16(440.0, 44100, 88200));

  ASSERT_EQ(run_and_close({(dir() / "tone.wav").string()}, "first.log"), 0) << read_file(dir() / "first.log");
  EXPECT_EQ(read_file(dir() / "first.log").find("Dirty exit"), std::string::npos);
  const std::string first = stored_state();
  EXPECT_NE(first.find(R"(device_name:Some("tone.wav"))"), std::string::npos) << first;
  EXPECT_NE(first.find("channel_mask:Some(1)"), std::string::npos) << first;

  // Another reference and view, as the settings row would leave them.
  auto store = store::Storage::load(store_path());
  ASSERT_TRUE(store.ok());
  store->set("tuner_state",
             R"((device_name:Some("tone.wav"),channel_mask:Some(1),reference_frequency:Some(442.5),visualization:XY))");
  ASSERT_TRUE(store->write(store_path()).ok());

  // Without the file: its entry is not listed, so the device is not found,
  // but the reference and the view come back and are saved again.
  ASSERT_EQ(run_and_close({}, "second.log"), 0) << read_file(dir() / "second.log");
  const std::string log = read_file(dir() / "second.log");
  EXPECT_NE(log.find("Could not restore state could not find device"), std::string::npos) << log;
  const std::string second = stored_state();
  EXPECT_NE(second.find("reference_frequency:Some(442.5)"), std::string::npos) << second;
  EXPECT_NE(second.find("visualization:XY"), std::string::npos) << second;
}

TEST_F(Program, StartWithoutSoundCardPrintsNothing) {
  // The system's configuration with its sound servers, no card behind the
  // default device, and a JACK device of our own that finds no server.
  std::ofstream(dir() / "asound.conf")
      << "</usr/share/alsa/alsa.conf>\n"
         "defaults.pcm.card 99\ndefaults.ctl.card 99\n"
         "pcm.varnel_jack { type jack capture_ports { 0 system:capture_1 }\n"
         "  hint { show on description \"Varnel JACK|IOIDInput\" } }\n";
  const std::vector<std::string> no_card = {
      "ALSA_CONFIG_PATH=" + (dir() / "asound.conf").string(), "PULSE_SERVER=unix:" + (dir() / "no-pulse").string(),
      "JACK_DEFAULT_SERVER=varnel-none-" + std::to_string(getpid()),
      "JACK_NO_START_SERVER=1", "-PELLARIN_LOG", "-PELLARIN_LOG_STYLE"};
  ASSERT_EQ(run_and_close({}, "nocard.log", no_card), 0) << read_file(dir() / "nocard.log");
  EXPECT_EQ(read_file(dir() / "nocard.log"), "");
}

TEST_F(Program, StartOpensTheDefaultDeviceForTheListAndForTheStreamOnly) {
  varnel::test::AlsaTestDevices::install(VARNEL_BINARY_DIR);  // default is varnel_s16
  const fs::path opens = dir() / "opens.txt";
  ASSERT_EQ(run_and_close({}, "opens.log", {"VARNELTEST_OPEN_LOG=" + opens.string()}), 0)
      << read_file(dir() / "opens.log");
  const std::string state = stored_state();
  EXPECT_NE(state.find(R"(device_name:Some("Default"),channel_mask:Some(3))"), std::string::npos) << state;
  std::istringstream lines(read_file(opens));
  int count = 0;
  for (std::string line; std::getline(lines, line);) count += line == "default" || line == "varnel_s16";
  EXPECT_EQ(count, 2) << read_file(opens);
}

TEST_F(Program, CloseWithACaptureThreadLeftBehindSavesAndEndsNormally) {
  // The default device stalls in its stop for longer than the stop waits.
  const auto& devices = varnel::test::AlsaTestDevices::install(VARNEL_BINARY_DIR);
  std::ofstream(dir() / "stall.conf") << "<" << devices.config_path() << ">\npcm.!default \"varnel_stall\"\n";
  const std::vector<std::string> extra = {"ALSA_CONFIG_PATH=" + (dir() / "stall.conf").string(),
                                          "PELLARIN_LOG=varnel::audio=warn"};
  ASSERT_EQ(run_and_close({}, "stall.log", extra), 0) << read_file(dir() / "stall.log");
  const std::string log = read_file(dir() / "stall.log");
  EXPECT_NE(log.find("leaving its stream behind"), std::string::npos) << log;
  EXPECT_EQ(log.find("Dirty exit"), std::string::npos) << log;
  EXPECT_NE(stored_state().find(R"(device_name:Some("Default"))"), std::string::npos);
}

TEST_F(Program, NoDisplayIsADirtyExitThatRemovesTheStore) {
  ASSERT_TRUE(seed_store(
      {{"tuner_state", "(device_name:None,channel_mask:None,reference_frequency:Some(442.5),visualization:XY)"}}));

  start(kProgram, {}, env({"-DISPLAY"}), "nodisplay.log");
  EXPECT_EQ(wait_exit(15s), 101);
  const std::string log = read_file(dir() / "nodisplay.log");
  const auto failure = log.find("success: ");
  ASSERT_NE(failure, std::string::npos) << log;
  EXPECT_NE(log.find("DISPLAY", failure), std::string::npos) << log;  // the system's description
  EXPECT_NE(log.find("Dirty exit\n", failure), std::string::npos) << log;
  EXPECT_EQ(log.find("could not unlink"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(store_path()));
}

TEST_F(Program, NoStorageDirIsSaidSo) {
  start(kProgram, {}, {"-DISPLAY", "-HOME", "-XDG_DATA_HOME"}, "nohome.log");
  EXPECT_EQ(wait_exit(15s), 101);
  const std::string log = read_file(dir() / "nohome.log");
  EXPECT_NE(log.find("Dirty exit\nDirty exit and could not unlink config No storage dir\n"), std::string::npos)
      << log;
}

}  // namespace
