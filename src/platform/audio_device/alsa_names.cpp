/*
 * Holds the ALSA layer's rules that need no device: which hint directions capture, how a device
 * name reads, and the default input configuration. The default is found in two passes over the
 * supported list: first the best format rank, then the preferred entry among those with that rank.
 */
#include "platform/audio_device/alsa_names.h"

#include <algorithm>

namespace varnel::platform::audio_device {

bool hint_offers_capture(std::string_view ioid) { return ioid.empty() || ioid == "Input"; }

std::string readable_name(std::string_view pcm, std::string_view description) {
  // When there is no newline, find gives npos and substr keeps the whole description.
  const auto first_line = description.substr(0, description.find('\n'));
  // An empty description, or one that starts with a newline, gives the PCM name alone.
  if (first_line.empty()) return std::string(pcm);
  std::string out(first_line);
  out += " (";
  out += pcm;
  out += ')';
  return out;
}

namespace {

// 32-bit float and 16-bit rank above every other format; the rest rank by their byte width.
int format_rank(SampleFormat f) {
  if (f == SampleFormat::F32) return 1000;
  if (f == SampleFormat::I16) return 900;
  return static_cast<int>(sample_size(f));
}

}  // namespace

std::optional<DefaultInputConfig> pick_default_config(const std::vector<SupportedInputConfig>& configs) {
  if (configs.empty()) return std::nullopt;
  int best_rank = -1;
  for (const auto& c : configs) best_rank = std::max(best_rank, format_rank(c.format));
  const SupportedInputConfig* chosen = nullptr;
  // The first best-ranked entry is kept, and a later one replaces it only while it is not stereo.
  // Channels 1, 6, 2 give 6, then 2.
  for (const auto& c : configs) {
    if (format_rank(c.format) != best_rank) continue;
    if (!chosen) {
      chosen = &c;
    } else if (chosen->channels != 2 && (c.channels == 2 || c.channels > chosen->channels)) {
      chosen = &c;
    }
  }
  // chosen is set here, since configs is not empty and some entry has best_rank.
  DefaultInputConfig out;
  out.channels = chosen->channels;
  out.format = chosen->format;
  out.buffer_size = chosen->buffer_size;
  auto contains = [&](uint32_t r) { return chosen->min_rate <= r && r <= chosen->max_rate; };
  // A range of 8000–22050 contains neither rate, so 22050 is used.
  out.rate = contains(48000) ? 48000 : contains(44100) ? 44100 : chosen->max_rate;
  return out;
}

}  // namespace varnel::platform::audio_device
