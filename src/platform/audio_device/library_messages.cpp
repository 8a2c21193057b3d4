#include "platform/audio_device/library_messages.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/log/log.h"

namespace varnel::platform::audio_device {

namespace {

spdlog::logger& logger() {
  static spdlog::logger& l = log::target("varnel::audio");
  return l;
}

std::string_view without_line_breaks(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// "pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default", with ": " and the
// error's text when `err` is not 0.
std::string alsa_message_line(const char* file, int line, const char* function, int err,
                              std::string_view message) {
  std::string out = fmt::format("{}:{}:({}) {}", file ? file : "?", line, function ? function : "?",
                                without_line_breaks(message));
  if (err != 0) {
    out += ": ";
    out += snd_strerror(err);
  }
  return out;
}

// ALSA calls this from whichever thread met the error, the capture thread
// included; the message is formatted on the stack.
void alsa_handler(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  if (!logger().should_log(spdlog::level::debug)) return;
  char buffer[1024];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  if (n < 0) return;
  logger().debug("{}", alsa_message_line(file, line, function, err, buffer));
}

void jack_handler(const char* message) {
  const auto text = without_line_breaks(message ? message : "");
  if (!text.empty()) logger().debug("jack: {}", text);
}

}  // namespace

void route_alsa_messages() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(alsa_handler); });
}

void route_jack_messages() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The same library the JACK plugin loads, kept loaded for the run.
    void* jack = dlopen("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!jack) return;  // no libjack: the plugin cannot load either
    using SetFunction = void (*)(void (*)(const char*));
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
      if (auto set = reinterpret_cast<SetFunction>(dlsym(jack, name))) set(jack_handler);
    }
  });
}

}  // namespace varnel::platform::audio_device
