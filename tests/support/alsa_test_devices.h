#pragma once
// Real ALSA capture devices for the tests, served by ALSA itself from a
// private configuration (ALSA_CONFIG_PATH) that reads nothing of the
// system's (support/alsa_config.h):
//   varnel_file  ALSA's file plugin over null, reading a FIFO that a writer
//                thread feeds with a 440 Hz tone, F32 mono at 48000 Hz, in
//                real time, in blocks of 1024 frames (read it in those);
//   varnel_96k   the test plugin: S32 stereo, 96000 Hz only;
//   varnel_s16   the test plugin: S16 stereo, 48000 Hz;
//   varnel_4ch   the test plugin: F32, 4 channels, 48000 Hz, the tone on
//                channel 2 only;
//   varnel_u8    the test plugin: U8 mono, 44100 Hz only;
//   varnel_lost  the test plugin: F32 mono, 48000 Hz, gone after 20 periods;
//   varnel_broken the test plugin on a missing file: it never opens;
//   varnel_stall  the test plugin: F32 mono, 48000 Hz, every stop (a drop)
//                takes stall_ms.
// "default" points at varnel_s16. The plugin devices play a 2-second tone
// file of 440 Hz in a loop at real-time pace.

#include <string>
#include <vector>

namespace varnel::test {

struct AlsaTestDevice {
  std::string pcm;          // the PCM name
  std::string description;  // the hint's description
};

class AlsaTestDevices {
 public:
  // Writes the configuration and tone files once per process, points
  // ALSA_CONFIG_PATH at them and starts the FIFO writer. `binary_dir` is the
  // build folder holding the test plugin.
  static const AlsaTestDevices& install(const std::string& binary_dir);

  const std::string& config_path() const { return config_path_; }
  const std::string& dir() const { return dir_; }
  // Our devices in the order the configuration lists them.
  const std::vector<AlsaTestDevice>& devices() const { return devices_; }

  static constexpr double tone_hz = 440.0;
  static constexpr long stall_ms = 4000;

 private:
  std::string dir_;
  std::string config_path_;
  std::vector<AlsaTestDevice> devices_;
};

}  // namespace varnel::test
