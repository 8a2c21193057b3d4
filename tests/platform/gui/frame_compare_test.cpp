/*
 * Checks PresentedFrame, which compares each frame's draw data with the frame last presented and
 * says whether the new frame must be shown. Each test draws a Scene through a headless GUI and
 * calls needs_present once per frame, so every call sees one complete frame. invalidate makes the
 * next call present even when nothing has changed.
 */
#include "platform/gui/frame_compare.h"

#include <gtest/gtest.h>

#include "platform/gui/headless.h"

namespace gui = varnel::platform::gui;

namespace {

// What one test frame draws: a filled rectangle and a text, on a texture,
// inside a clip rectangle.
struct Scene {
  float x = 100.0f;
  ImU32 colour = IM_COL32(200, 40, 40, 255);
  ImVec4 clip{0, 0, 400, 400};
  intptr_t texture = 0;  // 0: the font atlas
};

void draw(gui::HeadlessGui& g, const Scene& s) {
  g.frame([&](gui::Frame&) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    list->PushClipRect(ImVec2(s.clip.x, s.clip.y), ImVec2(s.clip.z, s.clip.w));
    // A nonzero texture applies only to the rectangle; the text drawn after it keeps the font
    // atlas.
    if (s.texture) list->PushTextureID(reinterpret_cast<ImTextureID>(s.texture));
    list->AddRectFilled(ImVec2(s.x, 50), ImVec2(s.x + 80, 90), s.colour);
    if (s.texture) list->PopTextureID();
    list->AddText(ImVec2(s.x, 120), s.colour, "A4");
    list->PopClipRect();
  });
}

TEST(PresentedFrame, PresentsOnlyWhatChangesPixels) {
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
  };
  for (const Case& c : cases) {
    gui::HeadlessGui g;
    gui::PresentedFrame presented;
    Scene scene;
    draw(g, scene);
    ASSERT_TRUE(presented.needs_present(*g.draw_data())) << "the first frame is always presented";
    draw(g, scene);
    ASSERT_FALSE(presented.needs_present(*g.draw_data())) << "the same frame again";
    // Each change alters one Scene field of the frame presented just before; a move of 0.001 must
    // not count, while a move of 0.1 must.
    c.change(scene);
    draw(g, scene);
    EXPECT_EQ(presented.needs_present(*g.draw_data()), c.presents) << c.what;
    // Whatever was presented last is what later frames compare with.
    draw(g, scene);
    EXPECT_FALSE(presented.needs_present(*g.draw_data())) << c.what << ", drawn again";
  }
}

TEST(PresentedFrame, LostContentsPresentTheSameFrameAgain) {
  gui::HeadlessGui g;
  gui::PresentedFrame presented;
  draw(g, Scene{});
  ASSERT_TRUE(presented.needs_present(*g.draw_data()));
  presented.invalidate();  // exposed, resized, or a texture replaced
  draw(g, Scene{});
  // The frame is unchanged, yet after invalidate it is presented again.
  EXPECT_TRUE(presented.needs_present(*g.draw_data()));
  draw(g, Scene{});
  // That presentation becomes the frame that later frames are compared with.
  EXPECT_FALSE(presented.needs_present(*g.draw_data()));
}

}  // namespace
