#pragma once
// The settings row's widgets, each on plain values so they draw and test
// without a running tuner; settings_row_ui wires them to the Tuner.
//
//   RowStyle             the row's flat menu-bar look, pushed for its scope
//   row_label            a group's label, in the label grey
//   elide_to_width       a text cut to a width, ending in "…"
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
// The row's least height, the toolkit's standard interactive height.
inline constexpr float ROW_MIN_HEIGHT = 18.0f;
// The input combo box grows with its text up to this width and elides the
// rest, so that every group of the row stays inside an 800-point window.
inline constexpr float INPUT_COMBO_MAX_WIDTH = 200.0f;

// Pushes the menu-bar style (buttons' inner space 2 points across and none
// upwards beyond what makes a frame ROW_MIN_HEIGHT high, no outlines, no fill
// at rest) for its lifetime; hover and press fills keep the theme's.
class RowStyle {
 public:
  RowStyle();
  ~RowStyle();
  RowStyle(const RowStyle&) = delete;
  RowStyle& operator=(const RowStyle&) = delete;
};

// A label before a control, aligned with the control's text.
void row_label(const char* text);

// `text` when it fits in `width`, else its longest start of whole characters
// that fits with "…" after it.
std::string elide_to_width(const std::string& text, float width);

// Four menu spacings, snapped to 1/32 point.
float group_gap_width();
// Continues the row after a gap of group_gap_width().
void group_gap();

// The input combo box under `str_id`, showing `shown`, elided beyond
// INPUT_COMBO_MAX_WIDTH with the whole of it as hover text. The list shows
// names whole. Entries with no channels are plain labels in the label grey;
// a click on an entry not shown as selected sets `selected_input` to its
// index. Escape closes the list, as it closes every list and menu of the row.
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
