#include "platform/gui/draw/frame_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/gui/testing/headless.h"

namespace gui = varnel::platform::gui;

namespace {

// What one test frame draws: a filled rectangle and a text, on a texture,
// inside a clip rectangle, and a rectangle that stays.
struct Scene {
  float x = 100.0f;
  ImU32 colour = IM_COL32(200, 40, 40, 255);
  ImVec4 clip{0, 0, 400, 400};
  intptr_t texture = 0;  // 0: the font atlas
  const char* text = "A4";
  ImVec4 fill{0.1f, 0.1f, 0.12f, 1.0f};  // what the window is filled with first
};

const ImVec4 kFill = Scene{}.fill;

void draw(gui::HeadlessGui& g, const Scene& s) {
  g.step([&](gui::FrameRequests&) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    list->PushClipRect(ImVec2(s.clip.x, s.clip.y), ImVec2(s.clip.z, s.clip.w));
    if (s.texture) list->PushTextureID(reinterpret_cast<ImTextureID>(s.texture));
    list->AddRectFilled(ImVec2(s.x, 50), ImVec2(s.x + 80, 90), s.colour);
    if (s.texture) list->PopTextureID();
    list->AddText(ImVec2(s.x, 120), s.colour, s.text);
    list->AddRectFilled(ImVec2(300, 200), ImVec2(380, 240), IM_COL32(40, 200, 40, 255));  // never changes
    list->PopClipRect();
  });
}

TEST(DamageTracker, PresentsOnlyWhatChangesPixels) {
  struct Case {
    const char* what;
    void (*change)(Scene&);
    bool presents;
  };
  const Case cases[] = {
      {"nothing", [](Scene&) {}, false},
      {"a move far below 1/16 pixel", [](Scene& s) { s.x += 0.001f; }, false},
      {"a move of 1/10 pixel", [](Scene& s) { s.x += 0.1f; }, true},
      {"a colour", [](Scene& s) { s.colour = IM_COL32(200, 40, 41, 255); }, true},
      {"a clip rectangle", [](Scene& s) { s.clip.z = 399.0f; }, true},
      {"a texture", [](Scene& s) { s.texture = 7; }, true},
      {"the fill", [](Scene& s) { s.fill.y = 0.2f; }, true},
  };
  for (const Case& c : cases) {
    gui::HeadlessGui g;
    gui::DamageTracker presented;
    Scene scene;
    draw(g, scene);
    ASSERT_TRUE(!presented.damage(*g.draw_data(), kFill).empty()) << "the first frame is always presented";
    draw(g, scene);
    ASSERT_FALSE(!presented.damage(*g.draw_data(), kFill).empty()) << "the same frame again";
    c.change(scene);
    draw(g, scene);
    EXPECT_EQ(!presented.damage(*g.draw_data(), scene.fill).empty(), c.presents) << c.what;
    // Whatever was presented last is what later frames compare with.
    draw(g, scene);
    EXPECT_FALSE(!presented.damage(*g.draw_data(), scene.fill).empty()) << c.what << ", drawn again";
  }
}

TEST(DamageTracker, AHardEdgeCrossingAPixelCentreIsDamage) {
  // The rectangle's left edge from 10.49 to 10.51 pixels: column 10's
  // centre changes sides, by far less than 1/16 pixel; at either side of a
  // centre the same move changes no pixel.
  const struct {
    float from, to;
    bool presents;
  } cases[] = {{10.49f, 10.51f, true}, {10.51f, 10.49f, true}, {-0.51f, -0.49f, true},
               {10.2f, 10.21f, false}, {10.52f, 10.53f, false}};
  for (const auto& c : cases) {
    gui::HeadlessGui g;
    gui::DamageTracker presented;
    Scene scene;
    scene.x = c.from;
    draw(g, scene);
    presented.damage(*g.draw_data(), kFill);
    scene.x = c.to;
    draw(g, scene);
    const gui::Damage d = presented.damage(*g.draw_data(), kFill);
    EXPECT_EQ(!d.empty(), c.presents) << c.from << " to " << c.to;
    if (!c.presents) continue;
    // Column 10 along the rectangle's height (rows 50 to 90) is redrawn.
    const int column = static_cast<int>(std::floor(std::max(c.from, c.to)));
    for (int y = 50; y < 90; ++y) {
      bool covered = d.whole;
      for (const gui::PixelRect& r : d.rects) covered |= column >= r.x0 && column < r.x1 && y >= r.y0 && y < r.y1;
      if (column >= 0) {
        EXPECT_TRUE(covered) << c.from << " to " << c.to << " row " << y;
      }
    }
  }
}

TEST(DamageTracker, LostContentsPresentTheSameFrameAgain) {
  gui::HeadlessGui g;
  gui::DamageTracker presented;
  draw(g, Scene{});
  ASSERT_TRUE(!presented.damage(*g.draw_data(), kFill).empty());
  presented.invalidate();  // exposed, resized, or a texture replaced
  draw(g, Scene{});
  EXPECT_TRUE(!presented.damage(*g.draw_data(), kFill).empty());
  draw(g, Scene{});
  EXPECT_FALSE(!presented.damage(*g.draw_data(), kFill).empty());
}

bool inside(const gui::PixelRect& r, float x0, float y0, float x1, float y1) {
  return r.x0 <= x0 && r.y0 <= y0 && x1 <= r.x1 && y1 <= r.y1;
}

bool meets(const gui::PixelRect& r, float x0, float y0, float x1, float y1) {
  return r.x0 < x1 && x0 < r.x1 && r.y0 < y1 && y0 < r.y1;
}

// Only the rectangles around what changed are drawn again: both where a
// shape was and where it is, and nothing of what stayed.
TEST(DamageTracker, DamageCoversWhatChangedOnly) {
  gui::HeadlessGui g;
  gui::DamageTracker presented;
  Scene scene;
  draw(g, scene);
  gui::Damage d = presented.damage(*g.draw_data(), kFill);
  ASSERT_TRUE(d.whole);
  ASSERT_EQ(d.rects, std::vector<gui::PixelRect>{(gui::PixelRect{0, 0, 800, 800})});

  // The filled rectangle and the text move 40 px right.
  scene.x = 140;
  draw(g, scene);
  d = presented.damage(*g.draw_data(), kFill);
  ASSERT_FALSE(d.whole);
  ASSERT_FALSE(d.rects.empty());
  long area = 0;
  for (const gui::PixelRect& r : d.rects) area += r.area();
  bool old_place = false, new_place = false;
  for (const gui::PixelRect& r : d.rects) {
    old_place |= inside(r, 100, 50, 180, 90);
    new_place |= inside(r, 140, 50, 220, 90);
  }
  EXPECT_TRUE(old_place && new_place);
  for (const gui::PixelRect& r : d.rects) EXPECT_FALSE(meets(r, 302, 202, 378, 238));
  EXPECT_LT(area, 800 * 800 / 10) << "a small change draws a small part of the window";

  // Only the text changes: its line, not the rectangle above it nor the one
  // after it. A longer text shifts everything drawn after it in the frame's
  // order; the shifted but unchanged geometry must still match.
  for (const char* text : {"A5", "A5 and more"}) {
    scene.text = text;
    draw(g, scene);
    d = presented.damage(*g.draw_data(), kFill);
    ASSERT_FALSE(d.whole) << text;
    ASSERT_FALSE(d.rects.empty()) << text;
    for (const gui::PixelRect& r : d.rects) {
      EXPECT_FALSE(meets(r, 140, 50, 220, 88)) << text << ": the unchanged rectangle is drawn again";
      EXPECT_TRUE(meets(r, 140, 120, 220, 140)) << text;
      EXPECT_FALSE(meets(r, 302, 202, 378, 238)) << text << ": drawn after the text, shifted in the buffers, unchanged";
    }
  }
}

TEST(DamageTracker, ADifferentDisplayIsDrawnWhole) {
  gui::HeadlessGui g;
  gui::DamageTracker presented;
  draw(g, Scene{});
  presented.damage(*g.draw_data(), kFill);
  g.surface().resize(ImVec2(640, 480));
  draw(g, Scene{});
  const gui::Damage d = presented.damage(*g.draw_data(), kFill);
  EXPECT_TRUE(d.whole);
  EXPECT_EQ(d.rects, std::vector<gui::PixelRect>{(gui::PixelRect{0, 0, 640, 480})});
}

// A draw callback may draw anything, the same one with the same data too.
TEST(DamageTracker, AFrameWithAnUnknownCallbackIsDrawnWholeEveryTime) {
  gui::HeadlessGui g;
  gui::DamageTracker presented;
  const auto with_callback = [&] {
    g.step([](gui::FrameRequests&) {
      ImGui::GetBackgroundDrawList()->AddCallback([](const ImDrawList*, const ImDrawCmd*) {}, nullptr);
    });
  };
  with_callback();
  presented.damage(*g.draw_data(), kFill);
  for (int i = 0; i < 2; ++i) {
    with_callback();
    EXPECT_TRUE(presented.damage(*g.draw_data(), kFill).whole) << i;
  }
}

// A view drawn anew every pass (more triangles than the matching looks
// ahead) before a panel that stays: the panel drawn after it is not damaged.
TEST(DamageTracker, WhatFollowsAViewDrawnAnewIsNotDrawnAgain) {
  gui::HeadlessGui g;
  gui::DamageTracker presented;
  const auto frame = [&](float phase) {
    g.step([&](gui::FrameRequests&) {
      ImDrawList* list = ImGui::GetBackgroundDrawList();
      for (int i = 0; i < 80; ++i)  // the view: every segment moves
        list->AddRectFilled(ImVec2(10.0f + 8 * i, 400 + 50 * std::sin(phase + i)),
                            ImVec2(16.0f + 8 * i, 404 + 50 * std::sin(phase + i)), IM_COL32(90, 170, 255, 255));
      list->AddRectFilled(ImVec2(0, 0), ImVec2(800, 30), IM_COL32(40, 40, 40, 255));  // the top panel
    });
  };
  frame(0);
  presented.damage(*g.draw_data(), kFill);
  frame(0.5f);
  const gui::Damage d = presented.damage(*g.draw_data(), kFill);
  ASSERT_FALSE(d.whole);
  for (const gui::PixelRect& r : d.rects) EXPECT_FALSE(meets(r, 0, 0, 800, 30)) << r.y0 << ".." << r.y1;
}

}  // namespace

namespace {

// Curves across a plot that change all along, drawn after a grid that stays:
// a low floor with a narrow peak (an analysis curve) and a tall sine (a
// scope's trace).
struct Curve {
  const char* what;
  float (*y)(float x, float phase);
  double max_share;  // of the curves' bounds that may be drawn again
};

std::vector<ImVec2> curve_points(const Curve& c, float phase) {
  std::vector<ImVec2> points;
  for (float x = 0; x <= 800; x += 2) points.emplace_back(x, c.y(x, phase));
  return points;
}

}  // namespace

TEST(DamageTracker, ACurveThatChangesAllAlongDamagesItsOwnPixels) {
  const Curve curves[] = {
      {"floor and peak",
       [](float x, float phase) {
         return 790.0f - 3.0f * std::sin(0.7f * x + phase) - 450.0f * std::exp(-(x - 400) * (x - 400) / 20.0f);
       },
       0.15},
      {"sine", [](float x, float phase) { return 500.0f + 250.0f * std::sin(x / 60.0f + phase); }, 1.0},
  };
  for (const Curve& c : curves) {
    gui::HeadlessGui g;
    gui::DamageTracker presented;
    auto frame = [&](float phase) {
      const std::vector<ImVec2> points = curve_points(c, phase);
      g.step([&](gui::FrameRequests&) {
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        for (float x = 0; x < 800; x += 80) list->AddLine(ImVec2(x, 200), ImVec2(x, 800), IM_COL32(90, 90, 90, 255));
        list->AddPolyline(points.data(), static_cast<int>(points.size()), IM_COL32(90, 170, 255, 255), 0, 1.5f);
      });
    };
    frame(0);
    presented.damage(*g.draw_data(), kFill);
    frame(0.5f);
    const gui::Damage d = presented.damage(*g.draw_data(), kFill);
    ASSERT_FALSE(d.whole) << c.what;
    ASSERT_FALSE(d.rects.empty()) << c.what;
    EXPECT_LE(d.rects.size(), 8u) << c.what;
    long area = 0;
    for (size_t i = 0; i < d.rects.size(); ++i) {
      area += d.rects[i].area();
      for (size_t j = i + 1; j < d.rects.size(); ++j)
        EXPECT_FALSE(meets(d.rects[i], d.rects[j].x0, d.rects[j].y0, d.rects[j].x1, d.rects[j].y1))
            << c.what << ": rectangles " << i << " and " << j << " overlap";
    }
    // Every point of the curve, where it was and where it is, is drawn again.
    for (float phase : {0.0f, 0.5f})
      for (const ImVec2& p : curve_points(c, phase)) {
        // The pixels around it, each in one rectangle or another.
        bool covered = true;
        for (float dx : {-1.0f, 1.0f})
          for (float dy : {-1.0f, 1.0f}) {
            const int x = std::clamp(static_cast<int>(std::floor(p.x + dx)), 0, 799);
            const int y = static_cast<int>(std::floor(p.y + dy));
            bool in = false;
            for (const gui::PixelRect& r : d.rects) in |= r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1;
            covered &= in;
          }
        EXPECT_TRUE(covered) << c.what << ": " << p.x << ", " << p.y;
        if (!covered) break;
      }
    float top = 800;
    for (float phase : {0.0f, 0.5f})
      for (const ImVec2& p : curve_points(c, phase)) top = std::min(top, p.y);
    EXPECT_LE(area, c.max_share * 800 * (800 - top)) << c.what;
  }
}
