// The real program under a private Xvfb: its window, a normal close that keeps
// the store, the restore at the next start, and the dirty exit without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gui/store.h"
#include "support/alsa_test_devices.h"
#include "support/wav_writer.h"
#include "support/x_session.h"

namespace {

namespace fs = std::filesystem;
namespace gui = varnel::platform::gui;
using namespace std::chrono_literals;
using varnel::test::spawn_process;
using varnel::test::wait_exit;

const std::string kProgram = std::string(VARNEL_BINARY_DIR) + "/pellarin";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two seconds of a 440 Hz sine, 16-bit mono at 44100 Hz.
void write_tone(const fs::path& path) {
  std::vector<int16_t> samples(88200);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / 44100.0)));
  auto bytes = varnel::test::riff().fmt(1, 1, 44100, 16).data(varnel::test::le16_samples(samples)).bytes;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("varnel_pellarin_e2e_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    store_path_ = gui::store_file(dir_ / "data" / "pellarin");
  }
  void TearDown() override {
    varnel::test::kill_process(pid_);
    fs::remove_all(dir_);
  }

  std::vector<std::string> env(const std::string& display) const {
    return {"DISPLAY=" + display, "HOME=" + dir_.string(), "XDG_DATA_HOME=" + (dir_ / "data").string(),
            "PELLARIN_LOG=varnel::app=warn", "PELLARIN_LOG_STYLE=never"};
  }

  // Runs the program until its window shows, then closes it as a window
  // manager would; the exit status. `extra` is applied after env().
  int run_and_close(const varnel::test::Xvfb& x, std::vector<std::string> args, const std::string& log,
                    const std::vector<std::string>& extra = {}) {
    args.insert(args.begin(), kProgram);
    auto environment = env(x.display());
    environment.insert(environment.end(), extra.begin(), extra.end());
    pid_ = spawn_process(args, environment, (dir_ / log).string());
    auto window = varnel::test::wait_for_window(x.display(), "Pellarin", 30s);
    EXPECT_TRUE(window) << "no window titled Pellarin\n" << read_file(dir_ / log);
    if (!window) return -1;
    auto size = varnel::test::window_size(x.display(), *window);
    EXPECT_EQ(size, std::make_pair(800, 800));
    std::this_thread::sleep_for(1500ms);  // frames drawn while the input runs
    EXPECT_TRUE(varnel::test::send_close_request(x.display(), *window));
    int status = wait_exit(pid_, 30s);
    pid_ = -1;
    return status;
  }

  std::string stored_state() {
    auto store = gui::Storage::load(store_path_);
    EXPECT_TRUE(store.ok());
    return store.ok() ? store->get("tuner_state").value_or("") : "";
  }

  fs::path dir_;
  fs::path store_path_;
  pid_t pid_ = -1;
};

TEST_F(Program, NormalCloseKeepsTheStoreAndTheNextStartRestoresIt) {
  varnel::test::Xvfb x(dir_);
  ASSERT_TRUE(x.running());
  write_tone(dir_ / "tone.wav");

  ASSERT_EQ(run_and_close(x, {(dir_ / "tone.wav").string()}, "first.log"), 0) << read_file(dir_ / "first.log");
  EXPECT_EQ(read_file(dir_ / "first.log").find("Dirty exit"), std::string::npos);
  const std::string first = stored_state();
  EXPECT_NE(first.find(R"(device_name:Some("tone.wav"))"), std::string::npos) << first;
  EXPECT_NE(first.find("channel_mask:Some(1)"), std::string::npos) << first;

  // Another reference and view, as the settings row would leave them.
  auto store = gui::Storage::load(store_path_);
  ASSERT_TRUE(store.ok());
  store->set("tuner_state",
             R"((device_name:Some("tone.wav"),channel_mask:Some(1),reference_frequency:Some(442.5),visualization:XY))");
  ASSERT_TRUE(store->write(store_path_).ok());

  // Without the file: its entry is not listed, so the device is not found,
  // but the reference and the view come back and are saved again.
  ASSERT_EQ(run_and_close(x, {}, "second.log"), 0) << read_file(dir_ / "second.log");
  const std::string log = read_file(dir_ / "second.log");
  EXPECT_NE(log.find("Could not restore state could not find device"), std::string::npos) << log;
  const std::string second = stored_state();
  EXPECT_NE(second.find("reference_frequency:Some(442.5)"), std::string::npos) << second;
  EXPECT_NE(second.find("visualization:XY"), std::string::npos) << second;
}

TEST_F(Program, StartWithoutSoundCardPrintsNothing) {
  varnel::test::Xvfb x(dir_);
  ASSERT_TRUE(x.running());
  // The system's configuration with its sound servers, no card behind the
  // default device, and a JACK device of our own that finds no server.
  std::ofstream(dir_ / "asound.conf")
      << "</usr/share/alsa/alsa.conf>\n"
         "defaults.pcm.card 99\ndefaults.ctl.card 99\n"
         "pcm.varnel_jack { type jack capture_ports { 0 system:capture_1 }\n"
         "  hint { show on description \"Varnel JACK|IOIDInput\" } }\n";
  const std::vector<std::string> no_card = {
      "ALSA_CONFIG_PATH=" + (dir_ / "asound.conf").string(), "PULSE_SERVER=unix:" + (dir_ / "no-pulse").string(),
      "XDG_RUNTIME_DIR=" + dir_.string(), "JACK_DEFAULT_SERVER=varnel-none-" + std::to_string(getpid()),
      "JACK_NO_START_SERVER=1", "-PELLARIN_LOG", "-PELLARIN_LOG_STYLE"};
  ASSERT_EQ(run_and_close(x, {}, "nocard.log", no_card), 0) << read_file(dir_ / "nocard.log");
  EXPECT_EQ(read_file(dir_ / "nocard.log"), "");
}

TEST_F(Program, StartOpensTheDefaultDeviceForTheListAndForTheStreamOnly) {
  varnel::test::Xvfb x(dir_);
  ASSERT_TRUE(x.running());
  varnel::test::AlsaTestDevices::install(VARNEL_BINARY_DIR);  // default is varnel_s16
  const fs::path opens = dir_ / "opens.txt";
  ASSERT_EQ(run_and_close(x, {}, "opens.log", {"VARNELTEST_OPEN_LOG=" + opens.string()}), 0)
      << read_file(dir_ / "opens.log");
  const std::string state = stored_state();
  EXPECT_NE(state.find(R"(device_name:Some("Default"),channel_mask:Some(3))"), std::string::npos) << state;
  std::istringstream lines(read_file(opens));
  int count = 0;
  for (std::string line; std::getline(lines, line);) count += line == "default" || line == "varnel_s16";
  EXPECT_EQ(count, 2) << read_file(opens);
}

TEST_F(Program, CloseWithACaptureThreadLeftBehindSavesAndEndsNormally) {
  varnel::test::Xvfb x(dir_);
  ASSERT_TRUE(x.running());
  // The default device stalls in its stop for longer than the stop waits.
  const auto& devices = varnel::test::AlsaTestDevices::install(VARNEL_BINARY_DIR);
  std::ofstream(dir_ / "stall.conf") << "<" << devices.config_path() << ">\npcm.!default \"varnel_stall\"\n";
  const std::vector<std::string> extra = {
      "ALSA_CONFIG_PATH=" + (dir_ / "stall.conf").string(), "PELLARIN_LOG=varnel::audio=warn",
      "XDG_CONFIG_HOME=" + (dir_ / "config").string(), "XDG_CACHE_HOME=" + (dir_ / "cache").string(),
      "XDG_RUNTIME_DIR=" + dir_.string()};
  ASSERT_EQ(run_and_close(x, {}, "stall.log", extra), 0) << read_file(dir_ / "stall.log");
  const std::string log = read_file(dir_ / "stall.log");
  EXPECT_NE(log.find("leaving its stream behind"), std::string::npos) << log;
  EXPECT_EQ(log.find("Dirty exit"), std::string::npos) << log;
  EXPECT_NE(stored_state().find(R"(device_name:Some("Default"))"), std::string::npos);
}

TEST_F(Program, NoDisplayIsADirtyExitThatRemovesTheStore) {
  fs::create_directories(store_path_.parent_path());
  gui::Storage store;
  store.set("tuner_state", "(device_name:None,channel_mask:None,reference_frequency:Some(442.5),visualization:XY)");
  ASSERT_TRUE(store.write(store_path_).ok());

  auto e = env("");
  e[0] = "-DISPLAY";
  pid_ = spawn_process({kProgram}, e, (dir_ / "nodisplay.log").string());
  EXPECT_EQ(wait_exit(pid_, 15s), 101);
  pid_ = -1;
  const std::string log = read_file(dir_ / "nodisplay.log");
  const auto failure = log.find("success: ");
  ASSERT_NE(failure, std::string::npos) << log;
  EXPECT_NE(log.find("DISPLAY", failure), std::string::npos) << log;  // the system's description
  EXPECT_NE(log.find("Dirty exit\n", failure), std::string::npos) << log;
  EXPECT_EQ(log.find("could not unlink"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(store_path_));
}

TEST_F(Program, NoStorageDirIsSaidSo) {
  pid_ = spawn_process({kProgram}, {"-DISPLAY", "-HOME", "-XDG_DATA_HOME"}, (dir_ / "nohome.log").string());
  EXPECT_EQ(wait_exit(pid_, 15s), 101);
  pid_ = -1;
  const std::string log = read_file(dir_ / "nohome.log");
  EXPECT_NE(log.find("Dirty exit\nDirty exit and could not unlink config No storage dir\n"), std::string::npos)
      << log;
}

}  // namespace
