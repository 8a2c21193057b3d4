#include "app/pitch_display.h"

#include <span>
#include <string>

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include "app/cents_meter.h"
#include "app/colors.h"
#include "app/note.h"

namespace varnel::app {

namespace {

ImU32 to_imgui(Rgba8 c) { return IM_COL32(c.r, c.g, c.b, c.a); }
ImVec2 to_imgui(Point p) { return ImVec2(p.x, p.y); }

void vertical_space(float points) { ImGui::Dummy(ImVec2(0.0f, points)); }

// A text item of the given font size, centred in the column.
void centred_text(const std::string& text, float font_size, ImU32 colour) {
  ImFont* font = ImGui::GetFont();
  const ImVec2 size = font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, text.c_str());
  const float avail = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - size.x) * 0.5f));
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);
  if (ImGui::IsItemVisible()) {
    ImGui::GetWindowDrawList()->AddText(font, font_size, pos, colour, text.c_str());
  }
}

// An axis-aligned open path of per-point colours: one quad per segment whose
// corner colours are those of its end points, so the painter blends them
// along the stroke. Additive (alpha 0) colours are written as they are.
void stroke_axis_path(ImDrawList* draw, std::span<const Point> points, float width,
                      Rgba8 (*colour_at)(const Rect&, Point), const Rect& bounds) {
  const float half = width * 0.5f;
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Point a = points[i], b = points[i + 1];
    const ImU32 ca = to_imgui(colour_at(bounds, a)), cb = to_imgui(colour_at(bounds, b));
    // The normal of an axis-aligned segment.
    const bool horizontal = a.y == b.y;
    const ImVec2 n = horizontal ? ImVec2(0.0f, half) : ImVec2(half, 0.0f);
    draw->PrimReserve(6, 4);
    const ImDrawIdx base = static_cast<ImDrawIdx>(draw->_VtxCurrentIdx);
    draw->PrimWriteIdx(base);
    draw->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1));
    draw->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
    draw->PrimWriteIdx(base);
    draw->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
    draw->PrimWriteIdx(static_cast<ImDrawIdx>(base + 3));
    draw->PrimWriteVtx(to_imgui(a) - n, uv, ca);
    draw->PrimWriteVtx(to_imgui(b) - n, uv, cb);
    draw->PrimWriteVtx(to_imgui(b) + n, uv, cb);
    draw->PrimWriteVtx(to_imgui(a) + n, uv, ca);
  }
}

// The points' bounding box grown by half the stroke and one physical pixel of
// feathering, the area the painter covers.
Rect stroke_bounds(std::span<const Point> points, float width) {
  Rect r{points.front(), points.front()};
  for (Point p : points) {
    r.min.x = std::min(r.min.x, p.x), r.min.y = std::min(r.min.y, p.y);
    r.max.x = std::max(r.max.x, p.x), r.max.y = std::max(r.max.y, p.y);
  }
  const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
  const float grow = width * 0.5f + (scale > 0.0f ? 1.0f / scale : 1.0f);
  r.min.x -= grow, r.min.y -= grow, r.max.x += grow, r.max.y += grow;
  return r;
}

void cents_meter_ui(const std::optional<Note>& note, float height, bool dark_visuals) {
  const ImVec2 size(0.8f * ImGui::GetContentRegionAvail().x, height);
  const float avail = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - size.x) * 0.5f));
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);  // reacts to nothing
  if (!ImGui::IsRectVisible(pos, pos + size)) return;

  const Rect rect{Point{pos.x, pos.y}, Point{pos.x + size.x, pos.y + size.y}};
  const CentsMeterGeometry g = cents_meter_geometry(rect, note);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The painter hands each colour function the stroke's bounding rectangle.
  stroke_axis_path(draw, g.line, METER_LINE_WIDTH, meter_line_color,
                   stroke_bounds(g.line, METER_LINE_WIDTH));
  stroke_axis_path(draw, g.tick, METER_TICK_WIDTH, meter_tick_color,
                   stroke_bounds(g.tick, METER_TICK_WIDTH));
  if (g.marker) {
    draw->AddLine(to_imgui(g.marker->from), to_imgui(g.marker->to),
                  to_imgui(note_color(note->cents, dark_visuals)), METER_MARKER_WIDTH);
  }
}

}  // namespace

void pitch_note_and_meter_ui(std::optional<float> pitch, float reference_hz, bool view_shown,
                             bool dark_visuals) {
  const float base = display_base(ImGui::GetContentRegionAvail().y, view_shown);
  const PitchDisplayLayout layout = pitch_display_layout(base);
  const std::optional<Note> note = note_of(pitch, reference_hz);

  vertical_space(layout.top_space);
  const ImU32 note_colour =
      note ? to_imgui(note_color(note->cents, dark_visuals)) : ImGui::GetColorU32(ImGuiCol_Text);
  centred_text(note_label(note), layout.note_size, note_colour);
  centred_text(frequency_label(note), layout.frequency_size, ImGui::GetColorU32(ImGuiCol_Text));
  vertical_space(layout.meter_space);
  cents_meter_ui(note, layout.meter_height, dark_visuals);
}

}  // namespace varnel::app
