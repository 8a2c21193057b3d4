#include "alsa_test_devices.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/alsa_config.h"
#include "support/user_folders.h"

namespace varnel::test {

namespace {

enum class Raw { F32, S32, S16, U8 };

// `seconds` of a tone of amplitude 0.5 on the channels of `tone_mask`,
// silence on the others, interleaved.
std::string tone_bytes(Raw raw, unsigned rate, unsigned channels, unsigned tone_mask, double seconds) {
  const size_t frames = static_cast<size_t>(rate * seconds);
  std::string out;
  for (size_t f = 0; f < frames; ++f) {
    const double v = 0.5 * std::sin(2.0 * M_PI * AlsaTestDevices::tone_hz * static_cast<double>(f) / rate);
    for (unsigned c = 0; c < channels; ++c) {
      const double s = (tone_mask >> c) & 1 ? v : 0.0;
      switch (raw) {
        case Raw::F32: {
          const float x = static_cast<float>(s);
          out.append(reinterpret_cast<const char*>(&x), 4);
          break;
        }
        case Raw::S32: {
          const int32_t x = static_cast<int32_t>(std::lround(s * 2147483647.0));
          out.append(reinterpret_cast<const char*>(&x), 4);
          break;
        }
        case Raw::S16: {
          const int16_t x = static_cast<int16_t>(std::lround(s * 32767.0));
          out.append(reinterpret_cast<const char*>(&x), 2);
          break;
        }
        case Raw::U8: {
          const uint8_t x = static_cast<uint8_t>(128 + std::lround(s * 127.0));
          out.push_back(static_cast<char>(x));
          break;
        }
      }
    }
  }
  return out;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  if (!f) throw std::runtime_error("cannot write " + path);
}

// Feeds the FIFO in real time with a continuous 440 Hz tone. It holds the
// FIFO open for reading and writing, so that a reader's open never waits and
// the pipe never breaks between readers. The file plugin pads a short read,
// so every write is one whole 1024-frame block of 4096 bytes, which a pipe
// writes in one piece, and a reader of such blocks never reads a part.
// The pipe holds 16 blocks; the writer keeps it below 13.
void run_fifo_writer(int fd) {
  constexpr unsigned rate = 48000;
  constexpr size_t block = 1024;
  std::vector<float> samples(block);
  uint64_t n = 0;
  auto next = std::chrono::steady_clock::now();
  while (true) {
    for (size_t i = 0; i < block; ++i, ++n) {
      samples[i] = static_cast<float>(
          0.5 * std::sin(2.0 * M_PI * AlsaTestDevices::tone_hz * static_cast<double>(n % rate) / rate));
    }
    const char* p = reinterpret_cast<const char*>(samples.data());
    size_t left = samples.size() * sizeof(float);
    // Nobody reading: drop the block, as a device's full buffer would, so
    // that the writer never blocks, keeps its clock and has no lost time
    // to catch up in a burst when the next reader comes.
    int queued = 0;
    if (ioctl(fd, FIONREAD, &queued) == 0 && queued >= 12 * 4096) left = 0;
    while (left > 0) {
      const ssize_t w = write(fd, p, left);
      if (w <= 0) return;
      p += w;
      left -= static_cast<size_t>(w);
    }
    next += std::chrono::nanoseconds(1'000'000'000LL * block / rate);
    std::this_thread::sleep_until(next);
  }
}

std::string plugin_device(const std::string& name, const std::string& description, const std::string& file,
                          const char* format, unsigned channels, unsigned rate, const std::string& extra) {
  return "pcm." + name + " {\n  type varneltest\n  file \"" + file + "\"\n  formats [ \"" + format +
         "\" ]\n  channels " + std::to_string(channels) + "\n  rate_min " + std::to_string(rate) +
         "\n  rate_max " + std::to_string(rate) + "\n  period_min 64\n  period_max 4096\n" + extra +
         "  hint { show on description \"" + description + "|IOIDInput\" }\n}\n";
}

}  // namespace

const AlsaTestDevices& AlsaTestDevices::install(const std::string& binary_dir) {
  static std::once_flag once;
  static AlsaTestDevices devices;
  std::call_once(once, [&] {
    char tmpl[] = "/tmp/varnel-alsa-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    AlsaTestDevices& d = devices;
    d.dir_ = tmpl;
    const std::string plugin = binary_dir + "/tests/fixtures/alsa_plugin/libasound_module_pcm_varneltest.so";

    const std::string fifo = d.dir_ + "/tone_f32_48000.fifo";
    if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    const int fd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open the FIFO");
    std::thread(run_fifo_writer, fd).detach();

    write_file(d.dir_ + "/s32_96000_2.raw", tone_bytes(Raw::S32, 96000, 2, 0b11, 2.0));
    write_file(d.dir_ + "/s16_48000_2.raw", tone_bytes(Raw::S16, 48000, 2, 0b11, 2.0));
    write_file(d.dir_ + "/f32_48000_4.raw", tone_bytes(Raw::F32, 48000, 4, 0b100, 2.0));
    write_file(d.dir_ + "/u8_44100_1.raw", tone_bytes(Raw::U8, 44100, 1, 0b1, 2.0));
    write_file(d.dir_ + "/f32_48000_1.raw", tone_bytes(Raw::F32, 48000, 1, 0b1, 2.0));

    d.devices_ = {
        {"varnel_file", "Varnel tone file"}, {"varnel_96k", "Varnel tone 96 kHz"},
        {"varnel_s16", "Varnel tone S16"},   {"varnel_4ch", "Varnel tone 4 channels"},
        {"varnel_u8", "Varnel tone U8 44.1 kHz"}, {"varnel_lost", "Varnel tone lost after 20 periods"},
        {"varnel_broken", "Varnel broken device"},
        {"varnel_stall", "Varnel tone stalling in every stop"},
    };
    // Nothing of the system's (pulse, jack, oss, the converters, a desktop's
    // PipeWire default) is listed: they are not ours, probing them only costs
    // time, and libpulse's threads are beyond ThreadSanitizer's sight.
    std::string conf = "pcm_type.varneltest { lib \"" + plugin + "\" }\n";
    conf += "pcm.varnel_file {\n  type file\n  slave.pcm { type null }\n  file \"/dev/null\"\n  infile \"" + fifo +
            "\"\n  format \"raw\"\n  hint { show on description \"" + d.devices_[0].description +
            "|IOIDInput\" }\n}\n";
    conf += plugin_device("varnel_96k", d.devices_[1].description, d.dir_ + "/s32_96000_2.raw", "S32_LE", 2,
                          96000, "");
    conf += plugin_device("varnel_s16", d.devices_[2].description, d.dir_ + "/s16_48000_2.raw", "S16_LE", 2,
                          48000, "");
    conf += plugin_device("varnel_4ch", d.devices_[3].description, d.dir_ + "/f32_48000_4.raw", "FLOAT_LE", 4,
                          48000, "");
    conf += plugin_device("varnel_u8", d.devices_[4].description, d.dir_ + "/u8_44100_1.raw", "U8", 1, 44100,
                          "");
    conf += plugin_device("varnel_lost", d.devices_[5].description, d.dir_ + "/f32_48000_1.raw", "FLOAT_LE", 1,
                          48000, "  lost_after 20\n");
    conf += plugin_device("varnel_broken", d.devices_[6].description, d.dir_ + "/missing.raw", "FLOAT_LE", 1,
                          48000, "");
    conf += plugin_device("varnel_stall", d.devices_[7].description, d.dir_ + "/f32_48000_1.raw", "FLOAT_LE", 1,
                          48000, "  stall_ms " + std::to_string(stall_ms) + "\n");
    conf += "pcm.!default \"varnel_s16\"\n";
    d.config_path_ = d.dir_ + "/asound.conf";
    use_alsa_config(d.config_path_, conf);
    // A plugin's client library may still make folders in the runtime folder.
    use_private_user_folders();
    // The folder goes with the process; open files (the FIFO) outlive the names.
    std::atexit([] { std::filesystem::remove_all(devices.dir_); });
  });
  return devices;
}

}  // namespace varnel::test
