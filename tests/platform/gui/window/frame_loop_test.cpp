// The window loop's frame step, driven as the program drives it, over
// headless windows: what each window presents when its size changes, when
// its contents are lost, when the font atlas is rebuilt, while a secondary
// window opens, closes and opens again, and while a window is hidden.
#include "platform/gui/window/frame_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/gui/testing/headless.h"

namespace gui = varnel::platform::gui;

namespace {

// A steady main window: a text and a rectangle that never change, and the
// secondary window "about" while `about` says so.
struct Scene {
  bool about = false;
  float text_size = gui::kBodyTextSize;
  int main_frames = 0;
  int about_frames = 0;
  bool about_closed = false;

  void main(gui::FrameRequests& f) {
    ++main_frames;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    list->AddRectFilled(ImVec2(10, 10), ImVec2(60, 40), IM_COL32(200, 40, 40, 255));
    ImFont* font = gui::font(text_size);
    list->AddText(font, text_size, ImVec2(10, 60), IM_COL32(255, 255, 255, 255), "A4");
    if (about) f.show_viewport_deferred({"about", "About", ImVec2(300, 200), [this] { secondary(); }});
  }
  void secondary() {
    ++about_frames;
    ImGui::GetBackgroundDrawList()->AddText(ImVec2(5, 5), IM_COL32(255, 255, 255, 255), "About");
    if (gui::close_requested()) about = false, about_closed = true;
  }
};

struct Loop {
  gui::HeadlessGui g{ImVec2(400, 300)};
  Scene scene;
  // Steps until the loop wants no further frame (as after one event).
  void settle() { g.frames_until_settled([&](gui::FrameRequests& f) { scene.main(f); }); }
  bool step() { return g.loop().step([&](gui::FrameRequests& f) { scene.main(f); }); }
  size_t presents() { return g.surface().presented().size(); }
  // The secondary window asked for and settled.
  gui::HeadlessSurface* open_about() {
    scene.about = true;
    settle();
    return g.secondary_surface("about");
  }
};

TEST(FrameLoop, ASizeChangeAndLostContentsPresentTheWholeWindow) {
  Loop l;
  l.settle();
  const size_t before = l.presents();
  ASSERT_GE(before, 1u);
  l.step();
  EXPECT_EQ(l.presents(), before) << "an unchanged frame presents nothing";

  struct Case {
    const char* what;
    void (*event)(gui::HeadlessGui&);
    uint64_t pixels;
  };
  const Case cases[] = {
      {"a new size", [](gui::HeadlessGui& g) { g.surface().resize(ImVec2(500, 350)); }, 500u * 350u},
      {"lost contents (expose)", [](gui::HeadlessGui& g) { g.surface().invalidate(); }, 500u * 350u},
      {"a smaller size", [](gui::HeadlessGui& g) { g.surface().resize(ImVec2(400, 200)); }, 400u * 200u},
  };
  for (const Case& c : cases) {
    const size_t n = l.presents();
    c.event(l.g);
    l.step();
    ASSERT_EQ(l.presents(), n + 1) << c.what;
    EXPECT_TRUE(l.g.surface().presented().back().whole) << c.what;
    EXPECT_EQ(l.g.surface().presented().back().pixels, c.pixels) << c.what;
    l.step();
    EXPECT_EQ(l.presents(), n + 1) << c.what << ": the same frame again presents nothing";
  }
}

TEST(FrameLoop, AFontRebuildRedrawsEveryWindowWithTheOneAtlasTexture) {
  Loop l;
  gui::HeadlessSurface* about = l.open_about();
  ASSERT_NE(about, nullptr);
  const size_t main_before = l.presents(), about_before = about->presented().size();
  const int uploads = l.g.atlas_uploads();

  l.scene.text_size = 97.0f;  // a size the atlas lacks
  l.step();
  EXPECT_EQ(l.g.atlas_uploads(), uploads + 1);
  // The main frame that asked for it was drawn again at once, and only
  // that one presented; both windows draw with the new texture, whole.
  ASSERT_EQ(l.presents(), main_before + 1);
  EXPECT_TRUE(l.g.surface().presented().back().whole);
  ASSERT_EQ(about->presented().size(), about_before + 1);
  EXPECT_TRUE(about->presented().back().whole);
  EXPECT_FALSE(l.g.fonts().needs_rebuild());
}

TEST(FrameLoop, ASecondaryWindowOpensClosesAndReopensBesideTheMainOne) {
  Loop l;
  l.settle();
  const int uploads = l.g.atlas_uploads();
  const ImTextureID atlas = ImGui::GetIO().Fonts->TexID;
  const auto main_texture = [&] { return l.g.surface().presented().back().font_texture; };
  EXPECT_EQ(main_texture(), atlas);

  for (int round = 0; round < 2; ++round) {
    l.scene.about = true;
    l.settle();
    gui::HeadlessSurface* about = l.g.secondary_surface("about");
    ASSERT_NE(about, nullptr) << round;
    ASSERT_FALSE(about->presented().empty()) << round;
    EXPECT_EQ(about->presented().back().font_texture, atlas) << round << ": the one atlas texture";

    // Its close request reaches its own pass; the main window's next frame
    // no longer asks for it, and the loop runs that frame by itself.
    about->request_close();
    EXPECT_TRUE(l.step()) << round;
    EXPECT_TRUE(l.scene.about_closed) << round;
    l.settle();
    EXPECT_EQ(l.g.secondary_surface("about"), nullptr) << round;
    EXPECT_EQ(l.g.loop().secondary_count(), 0u) << round;
    l.scene.about_closed = false;

    // The main window keeps drawing with the atlas's texture.
    l.g.surface().invalidate();
    l.step();
    EXPECT_EQ(main_texture(), atlas) << round;
  }
  EXPECT_EQ(l.g.atlas_uploads(), uploads) << "a window opening or closing uploads nothing";
}

// What ImGui remembers of a secondary window's widgets (here a scroll
// position) is its own again when it reopens under the same id.
TEST(FrameLoop, AReopenedSecondaryWindowHasItsWidgetsMemoryBack) {
  gui::HeadlessGui g(ImVec2(400, 300));
  bool about = true, scroll = true;
  float shown_scroll = -1;
  const auto body = [&](gui::FrameRequests& f) {
    if (!about) return;
    f.show_viewport_deferred({"about", "About", ImVec2(200, 100), [&] {
                                ImGui::SetNextWindowPos(ImVec2(0, 0));
                                ImGui::SetNextWindowSize(ImVec2(200, 100));
                                ImGui::Begin("text", nullptr, ImGuiWindowFlags_NoDecoration);
                                for (int i = 0; i < 40; ++i) ImGui::TextUnformatted("line");
                                if (scroll) ImGui::SetScrollY(120.0f);
                                shown_scroll = ImGui::GetScrollY();
                                ImGui::End();
                              }});
  };
  g.frames_until_settled(body);
  scroll = false;
  g.frames_until_settled(body);
  ASSERT_EQ(shown_scroll, 120.0f);
  about = false;
  g.frames_until_settled(body);
  ASSERT_EQ(g.loop().secondary_count(), 0u);
  EXPECT_TRUE(g.loop().keeps_context_of("about"));
  about = true;
  shown_scroll = -1;
  g.step(body);
  EXPECT_EQ(shown_scroll, 120.0f) << "in the first frame of the reopened window";
  EXPECT_FALSE(g.loop().keeps_context_of("about"));
}

// A hidden window builds no frame (nothing in it moves on) and presents
// nothing; shown again, it presents its next frame whole. While the main
// window is hidden the secondary ones stay as its last frame asked, and a
// close request of theirs still gets its answer.
TEST(FrameLoop, AHiddenWindowIsNotDrawnAndComesBackWhole) {
  Loop l;
  gui::HeadlessSurface* about = l.open_about();
  ASSERT_NE(about, nullptr);

  // The secondary window hidden.
  about->set_shown(false);
  int about_frames = l.scene.about_frames;
  size_t about_presents = about->presented().size();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(l.step()) << "a hidden window asks for no frame";
  EXPECT_EQ(l.scene.about_frames, about_frames);
  EXPECT_EQ(about->presented().size(), about_presents);
  about->set_shown(true);
  l.step();
  ASSERT_EQ(about->presented().size(), about_presents + 1);
  EXPECT_TRUE(about->presented().back().whole);

  // The main window hidden.
  l.g.surface().set_shown(false);
  const int main_frames = l.scene.main_frames;
  const size_t main_presents = l.presents();
  about_frames = l.scene.about_frames;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(l.step());
  EXPECT_EQ(l.scene.main_frames, main_frames);
  EXPECT_EQ(l.presents(), main_presents);
  EXPECT_EQ(l.g.secondary_surface("about"), about) << "kept as the main window's last frame asked";
  EXPECT_GT(l.scene.about_frames, about_frames) << "a shown secondary window is still drawn";
  about->request_close();
  EXPECT_TRUE(l.step()) << "the close is answered by the main window's next frame";
  EXPECT_TRUE(l.scene.about_closed);
  l.step();
  EXPECT_EQ(l.scene.main_frames, main_frames + 1) << "built to answer the close";
  EXPECT_EQ(l.presents(), main_presents) << "and not presented";
  EXPECT_EQ(l.g.loop().secondary_count(), 0u);

  l.g.surface().set_shown(true);
  l.step();
  ASSERT_EQ(l.presents(), main_presents + 1);
  EXPECT_TRUE(l.g.surface().presented().back().whole);
}

}  // namespace
