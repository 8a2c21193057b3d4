/*
 * Draws the tuner display for one frame into the current ImGui window. The note is computed once
 * from the pitch and the reference; its cents colour both the note label and the meter's marker.
 * Spacing, labels and meter all scale from one base size, which is halved when a view follows
 * below. Each item reserves its space with a Dummy before painting, so the column advances even
 * when the item is clipped.
 */
#include "app/pitch_display.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <string>

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include "app/analysis_view.h"
#include "app/centred_item.h"
#include "app/cents_meter.h"
#include "app/colors.h"
#include "app/note.h"
#include "app/scope_view.h"
#include "app/xy_view.h"
#include "platform/gui/window/gui.h"
#include "platform/gui/draw/painter.h"
#include "platform/gui/widgets/theme.h"

namespace varnel::app {

namespace {

ImU32 to_imgui(Rgba8 c) { return IM_COL32(c.r, c.g, c.b, c.a); }
ImVec2 to_imgui(Point p) { return ImVec2(p.x, p.y); }

void vertical_space(float points) { ImGui::Dummy(ImVec2(0.0f, points)); }

// A text item of the given font size, centred in the column.
void centred_text(const std::string& text, float font_size, ImU32 colour) {
  ImFont* font = platform::gui::font(font_size, text);
  const ImVec2 size = font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, text.c_str());
  // The text is measured first so it can be centred, and the cursor position is read before the
  // Dummy moves it on.
  centre_next_item(size.x);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);
  // Clipped text still takes its space; only the drawing is skipped.
  if (ImGui::IsItemVisible()) {
    ImGui::GetWindowDrawList()->AddText(font, font_size, pos, colour, text.c_str());
  }
}

// The painter calls the colour function per point with the stroke's
// bounding rectangle.
template <Rgba8 (*ColourAt)(const Rect&, Point)>
void stroke_path(ImDrawList* draw, const std::array<Point, 3>& path, float width) {
  // The lambda captures nothing: the colour function is a template argument, so it can be called
  // from inside it.
  const std::array<ImVec2, 3> points{to_imgui(path[0]), to_imgui(path[1]), to_imgui(path[2])};
  const platform::gui::ContextData* data = platform::gui::context_data();
  platform::gui::StrokeOptions options;
  options.width = width;
  // Without context data, one pixel per point is assumed.
  options.pixels_per_point = data ? data->pixels_per_point : 1.0f;
  platform::gui::draw_stroke(
      draw, points,
      [](const platform::gui::Rect& bounds, ImVec2 p) {
        return to_imgui(ColourAt(Rect{{bounds.min.x, bounds.min.y}, {bounds.max.x, bounds.max.y}}, {p.x, p.y}));
      },
      options);
}

void cents_meter_ui(const std::optional<Note>& note, float height, bool dark_visuals) {
  // The meter spans 80 % of the column's width and is centred within it.
  const ImVec2 size(0.8f * ImGui::GetContentRegionAvail().x, height);
  centre_next_item(size.x);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);  // reacts to nothing
  // The Dummy comes before this check so that a hidden meter still advances the layout.
  if (!ImGui::IsRectVisible(pos, pos + size)) return;

  const Rect rect{Point{pos.x, pos.y}, Point{pos.x + size.x, pos.y + size.y}};
  const CentsMeterGeometry g = cents_meter_geometry(rect, note);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The painter hands each colour function the stroke's bounding rectangle.
  stroke_path<meter_line_color>(draw, g.line, METER_LINE_WIDTH);
  stroke_path<meter_tick_color>(draw, g.tick, METER_TICK_WIDTH);
  // A marker exists only when there is a note, so the note can be dereferenced here.
  if (g.marker) {
    draw->AddLine(to_imgui(g.marker->from), to_imgui(g.marker->to),
                  to_imgui(note_color(note->cents, dark_visuals)), METER_MARKER_WIDTH);
  }
}

}  // namespace

std::optional<Note> pitch_note_and_meter_ui(std::optional<float> pitch, float reference_hz, bool view_shown,
                                            bool dark_visuals) {
  // Uses the height left below the current cursor, so the sizes depend on what was laid out
  // before.
  const float base = display_base(ImGui::GetContentRegionAvail().y, view_shown);
  const PitchDisplayLayout layout = pitch_display_layout(base);
  const std::optional<Note> note = note_of(pitch, reference_hz);

  vertical_space(layout.top_space);
  // Without a note, the "-" label uses the theme's ordinary text colour.
  const ImU32 note_colour =
      note ? to_imgui(note_color(note->cents, dark_visuals)) : ImGui::GetColorU32(ImGuiCol_Text);
  centred_text(note_label(note), layout.note_size, note_colour);
  centred_text(frequency_label(note), layout.frequency_size, ImGui::GetColorU32(ImGuiCol_Text));
  vertical_space(layout.meter_space);
  cents_meter_ui(note, layout.meter_height, dark_visuals);
  return note;
}

void pitch_display_ui(const pipeline::AnalysisResult& result, const tuner::Tuner& tuner) {
  using tuner::Visualization;
  const Visualization view = tuner.visualization();
  const std::optional<Note> note = pitch_note_and_meter_ui(result.pitch, tuner.reference_frequency,
                                                           view != Visualization::None, platform::gui::dark_mode());
  // The views receive the nearest note's frequency, or nothing when no note is shown.
  const std::optional<float> target = note ? std::optional<float>(note->target) : std::nullopt;
  switch (view) {
    case Visualization::None:
      break;
    case Visualization::Scope:
    case Visualization::XY:
      // Without a snapshot yet the view takes no space and its state waits.
      if (const auto snapshot = tuner.waveform()) {
        if (view == Visualization::Scope) {
          scope_view_ui(*snapshot, target);
        } else {
          xy_view_ui(*snapshot, target);
        }
      }
      break;
    // The analysis view draws from this frame's result and does not wait for a waveform snapshot.
    case Visualization::Analysis:
      analysis_view_ui(result);
      break;
  }
}

}  // namespace varnel::app
