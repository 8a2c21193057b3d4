// What probing a device costs and prints: opens counted by the test plugin,
// libasound's own messages.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/audio_device/audio_device.h"
#include "support/alsa_test_devices.h"
#include "support/log_capture.h"

namespace ad = varnel::platform::audio_device;

namespace {

// Points the test plugin's open log at a file of its own for one test.
class OpenLog {
 public:
  OpenLog() : path_(std::filesystem::temp_directory_path() / ("varnel_opens_" + std::to_string(getpid()))) {
    std::filesystem::remove(path_);
    setenv("VARNELTEST_OPEN_LOG", path_.c_str(), 1);
  }
  ~OpenLog() {
    unsetenv("VARNELTEST_OPEN_LOG");
    std::filesystem::remove(path_);
  }
  int count() const {
    std::ifstream in(path_);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }

 private:
  std::filesystem::path path_;
};

ad::Device listed(const std::string& pcm) {
  const auto list = ad::devices();
  for (const auto& d : *list) {
    if (ad::device_name(d)->ends_with("(" + pcm + ")")) return d;
  }
  ADD_FAILURE() << "no device " << pcm;
  return {};
}

}  // namespace

TEST(AlsaProbes, OneReadingPerDeviceWhileAScopeLives) {
  varnel::test::AlsaTestDevices::install(VARNEL_BINARY_DIR);
  const ad::Device s16 = listed("varnel_s16");
  const ad::Device broken = listed("varnel_broken");
  const ad::Device def = *ad::default_input_device();  // "default" names varnel_s16 here
  OpenLog opens;
  {
    const ad::ProbeScope outer;
    {
      const ad::ProbeScope inner;
      auto configs = ad::supported_input_configs(s16);
      ASSERT_TRUE(configs.ok());
      auto via_default = ad::supported_input_configs(def);
      ASSERT_TRUE(via_default.ok()) << via_default.error().message();
      EXPECT_EQ(*via_default, *configs);
      EXPECT_EQ(ad::default_input_config(s16)->rate, 48000u);
      EXPECT_FALSE(ad::supported_input_configs(broken).ok());
    }
    // A failure is remembered as well.
    EXPECT_FALSE(ad::supported_input_configs(broken).ok());
    EXPECT_TRUE(ad::supported_input_configs(s16).ok());
    EXPECT_EQ(opens.count(), 2);
  }
  // Without a scope every question opens the device again.
  EXPECT_TRUE(ad::supported_input_configs(s16).ok());
  EXPECT_TRUE(ad::default_input_config(s16).ok());
  EXPECT_EQ(opens.count(), 4);
}

TEST(AlsaProbes, LibrarysMessagesGoToTheDebugLogInsteadOfStandardError) {
  varnel::test::AlsaTestDevices::install(VARNEL_BINARY_DIR);
  varnel::test::LogCapture log("varnel::audio", "debug");
  (void)ad::default_input_device();  // the layer in use
  testing::internal::CaptureStderr();
  snd_pcm_t* pcm = nullptr;
  EXPECT_LT(snd_pcm_open(&pcm, "varnel_nowhere", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
  EXPECT_NE(log.text().find("(snd_pcm_open_noupdate) Unknown PCM varnel_nowhere"), std::string::npos)
      << log.text();
}
