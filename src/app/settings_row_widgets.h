#pragma once
// The settings row's widgets, each on plain values so they draw and test
// without a running tuner; settings_row_ui wires them to the Tuner.
//
//   RowStyle             the row's flat menu-bar look, pushed for its scope
//   group_gap            the space between two groups
//   input_combo          "Interface " list of inputs
//   channels_menu        "Channels" menu button with one toggle per channel
//   view_combo           the view list
//   status_icons         the information button and the warning sign

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "audio/enumerator/input_device.h"

namespace varnel::app {

// The toolkit's spacing between menus of a menu bar; the row's group gap is
// four of them.
inline constexpr float MENU_SPACING = 2.0f;

// Pushes the menu-bar style (buttons' inner space 2 x 0, no outlines, no fill
// at rest) for its lifetime; hover and press fills keep the theme's.
class RowStyle {
 public:
  RowStyle();
  ~RowStyle();
  RowStyle(const RowStyle&) = delete;
  RowStyle& operator=(const RowStyle&) = delete;
};

// Four menu spacings, snapped to 1/32 point.
float group_gap_width();
// Continues the row after a gap of group_gap_width().
void group_gap();

// The input combo box under `str_id`, showing `shown`. Entries with no
// channels are plain labels; a click on an entry not shown as selected sets
// `selected_input` to its index.
void input_combo(const char* str_id, const std::string& shown,
                 std::span<const audio::enumerator::InputDevice> devices,
                 std::optional<std::size_t>& selected_input);

// The "Channels" menu button (faded and inert when not enabled) and its menu
// of `toggles` toggles, which stays open while they are clicked. A click on
// toggle i flips bit i of `edited_mask`.
void channels_menu(bool enabled, std::uint16_t toggles, std::uint64_t& edited_mask);

// The view combo box under `str_id`: `texts` in order, the entry at `choice`
// shown; a click on another entry sets `choice` to it.
void view_combo(const char* str_id, std::span<const std::string_view> texts, std::size_t& choice);

// Right-aligned at the row's end: the "ℹ" button, which stores true into
// `show_about`, and, when `error_message` is given, the "⚠" sign to its left
// in the warning colour with the message as hover text.
void status_icons(std::atomic<bool>& show_about, const std::string* error_message);

}  // namespace varnel::app
