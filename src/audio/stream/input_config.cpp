/*
 * Ranks each listed input configuration whose ranges are well formed by a tuple compared field by
 * field, first field first, and keeps the highest. required_channel_count gives the channel need
 * from the mask's highest set bit.
 */
#include "audio/stream/input_config.h"

#include <algorithm>
#include <bit>
#include <tuple>

namespace varnel::audio::stream {

namespace ad = platform::audio_device;

namespace {

using Key = std::tuple<bool, bool, bool, bool, size_t, uint32_t, int32_t>;

Key selection_key(const ad::SupportedInputConfig& c, uint16_t required, uint32_t rate) {
  // Computed in 32-bit unsigned arithmetic, as the device's rates are.
  const uint32_t clamped = std::clamp(rate, c.min_rate, c.max_rate);
  const bool small_buffer =
      c.buffer_size && clamped != 0 && c.buffer_size->min < static_cast<uint32_t>(rate * 1024u) / clamped;
  // Zero when the range cannot reach the rate. Otherwise the maximum minus the distance from the
  // rate up to min_rate, so a range that contains the rate scores highest. Example: rate 48000 and
  // min_rate 96000 give 4294967295 - 48000.
  const uint32_t rate_score =
      c.max_rate < rate ? 0u : 4294967295u - (std::max(c.min_rate, rate) - rate);
  return Key{c.channels >= required,
             c.max_rate >= rate,
             small_buffer,
             c.format == ad::SampleFormat::F32,
             ad::sample_size(c.format),
             rate_score,
             -static_cast<int32_t>(c.channels)};  // fewer channels rank higher
}

}  // namespace

std::optional<ad::SupportedInputConfig> choose_input_config(const std::vector<ad::SupportedInputConfig>& configs,
                                                            uint16_t required_channels, uint32_t rate) {
  std::optional<ad::SupportedInputConfig> best;
  Key best_key{};
  for (const auto& c : configs) {
    // Ranges that break the device's own rules cannot be clamped: skipped.
    if (c.min_rate > c.max_rate) continue;
    if (c.buffer_size && c.buffer_size->min > c.buffer_size->max) continue;
    const Key key = selection_key(c, required_channels, rate);
    // Using >= lets a later configuration with an equal key replace an earlier one.
    if (!best || key >= best_key) {
      best = c;
      best_key = key;
    }
  }
  return best;
}

uint16_t required_channel_count(uint64_t channel_mask, uint16_t channels) {
  // bit_width of 0 is 0, so an empty mask requires no channels.
  const auto bits = static_cast<uint16_t>(std::bit_width(channel_mask));
  return std::min(bits, channels);
}

}  // namespace varnel::audio::stream
