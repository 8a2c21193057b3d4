#pragma once
// The settings row: input, channels, reference frequency, view, and the
// status icons at the right end. It keeps nothing between frames: each frame
// starts again from the tuner and hands every change back to it in the same
// frame.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "audio/enumerator/input_device.h"
#include "platform/error/error.h"
#include "tuner/tuner.h"
#include "tuner/visualization.h"

namespace varnel::app {

// The views in the order the view list offers them, and their texts.
inline constexpr std::array<tuner::Visualization, 4> VIEW_ORDER = {
    tuner::Visualization::XY, tuner::Visualization::Scope, tuner::Visualization::Analysis,
    tuner::Visualization::None};
inline constexpr std::array<std::string_view, 4> VIEW_TEXTS = {
    tuner::display_name(VIEW_ORDER[0]), tuner::display_name(VIEW_ORDER[1]),
    tuner::display_name(VIEW_ORDER[2]), tuner::display_name(VIEW_ORDER[3])};

// What the row reads from and asks of the tuner.
class SettingsRowTuner {
 public:
  virtual ~SettingsRowTuner() = default;
  virtual std::span<const audio::enumerator::InputDevice> devices() const = 0;
  // The running stream's copy of its entry, or null in the error state.
  virtual const audio::enumerator::InputDevice* running_input() const = 0;
  // The running stream's effective mask (meaningful only while running).
  virtual std::uint64_t running_mask() const = 0;
  // The error of the error state, or null while running.
  virtual const platform::Error* error() const = 0;
  virtual float& reference_frequency() = 0;
  // The current view, as an index into VIEW_TEXTS.
  virtual std::size_t view_index() const = 0;
  // Must return at once when index and mask are those that run.
  virtual void start(std::size_t index, std::uint64_t mask) = 0;
  virtual void set_view_index(std::size_t index) = 0;
};

// Draws the row on the current ImGui line.
void settings_row_contents(SettingsRowTuner& tuner, std::atomic<bool>& show_about);

// The row on the application's tuner; the information button sets
// `show_about`.
void settings_row_ui(tuner::Tuner& tuner, std::atomic<bool>& show_about);

}  // namespace varnel::app
