#include "platform/gui/draw/stroke_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "platform/gui/testing/headless.h"

namespace varnel::platform::gui {
namespace {

constexpr ImU32 kLight = IM_COL32(10, 20, 30, 0);

// A polygon cut into triangles whose vertices carry u = 0 and edge 1: full
// coverage at every pixel a triangle owns.
struct Polygon {
  std::vector<ImVec2> corners;
  StrokeMesh mesh;
};

// A fan around `centre`: every triangle shares two edges with neighbours,
// at angles all round.
Polygon fan(ImVec2 centre, float radius, int sides, float turn) {
  Polygon p;
  p.mesh.vertices.push_back(ImDrawVert{centre, ImVec2(0, 1), kLight});
  for (int i = 0; i < sides; ++i) {
    const float a = turn + 6.2831855f * static_cast<float>(i) / static_cast<float>(sides);
    const ImVec2 c(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
    p.corners.push_back(c);
    p.mesh.vertices.push_back(ImDrawVert{c, ImVec2(0, 1), kLight});
    const unsigned next = static_cast<unsigned>(i + 1 < sides ? i + 2 : 1);
    p.mesh.indices.insert(p.mesh.indices.end(), {0u, static_cast<unsigned>(i + 1), next});
  }
  return p;
}

// Signed distance of `q` inside the convex polygon (negative outside).
float inside(const std::vector<ImVec2>& corners, ImVec2 q) {
  float d = 1e9f;
  for (size_t i = 0; i < corners.size(); ++i) {
    const ImVec2 a = corners[i], b = corners[(i + 1) % corners.size()];
    const float ex = b.x - a.x, ey = b.y - a.y, len = std::sqrt(ex * ex + ey * ey);
    d = std::min(d, ((q.y - a.y) * ex - (q.x - a.x) * ey) / len);
  }
  return d;
}

std::array<const StrokeMesh*, 1> one(const StrokeMesh& mesh) { return {&mesh}; }

uint32_t at(const StrokeImage& image, int x, int y) {
  if (x < image.rect.x0 || x >= image.rect.x1 || y < image.rect.y0 || y >= image.rect.y1) return 0;
  return image.pixels[static_cast<size_t>((y - image.rect.y0) * image.stride + (x - image.rect.x0))];
}

TEST(StrokeImage, TrianglesSharingEdgesAddToEachPixelOnce) {
  struct Case {
    ImVec2 centre;
    float radius;
    int sides;
    float turn;
  };
  // Fractional centres, edges through pixel centres (the square at 0 turn
  // and whole coordinates), steep and shallow edges, many thin triangles.
  const Case cases[] = {{{20.0f, 20.0f}, 10.0f, 4, 0.0f},     {{20.5f, 20.5f}, 12.0f, 4, 0.785398f},
                        {{31.3f, 27.8f}, 17.0f, 7, 0.3f},     {{40.0f, 40.0f}, 30.0f, 64, 0.01f},
                        {{25.25f, 33.75f}, 20.0f, 3, 1.1f},   {{30.0f, 30.0f}, 25.0f, 12, 0.0f}};
  for (const Case& c : cases) {
    const Polygon p = fan(c.centre, c.radius, c.sides, c.turn);
    StrokeImage image;
    rasterize_strokes(one(p.mesh), ImVec2(0, 0), 1.0f, PixelRect{0, 0, 100, 100}, image);
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        const float d = inside(p.corners, ImVec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f));
        if (std::fabs(d) < 1e-3f) continue;  // on the outline: either
        wrong += at(image, x, y) != (d > 0 ? kLight : 0u);
      }
    EXPECT_EQ(wrong, 0) << c.sides << " sides at " << c.centre.x << ", " << c.centre.y;
    // The parts to draw hold every lit pixel, once.
    int outside = 0;
    for (int y = image.rect.y0; y < image.rect.y1; ++y)
      for (int x = image.rect.x0; x < image.rect.x1; ++x) {
        int in = 0;
        for (const PixelRect& part : image.parts) in += x >= part.x0 && x < part.x1 && y >= part.y0 && y < part.y1;
        EXPECT_LE(in, 1);
        outside += in == 0 && at(image, x, y) != 0;
      }
    EXPECT_EQ(outside, 0);
    for (const PixelRect& part : image.parts) EXPECT_EQ(part.intersect(image.rect), part);
  }
}

TEST(StrokeImage, CoversTheMeshWithinTheClip) {
  const Polygon p = fan(ImVec2(50, 50), 20, 8, 0.2f);
  StrokeImage image;
  rasterize_strokes(one(p.mesh), ImVec2(0, 0), 1.0f, PixelRect{0, 0, 200, 200}, image);
  EXPECT_EQ(image.rect, (PixelRect{30, 30, 70, 70}));
  EXPECT_GE(image.stride, image.rect.x1 - image.rect.x0);
  // Within a clip, and mapped from points to pixels at twice the density
  // from a window's origin: the pixels whose centres lie within its bounds
  // (x from 40.8, y 60.8 to 139.2).
  rasterize_strokes(one(p.mesh), ImVec2(10, 0), 2.0f, PixelRect{0, 0, 90, 200}, image);
  EXPECT_EQ(image.rect, (PixelRect{41, 61, 90, 139}));
  EXPECT_EQ(at(image, 80, 100), kLight);
  rasterize_strokes(one(p.mesh), ImVec2(0, 0), 1.0f, PixelRect{100, 0, 200, 200}, image);
  EXPECT_TRUE(image.rect.empty());
  EXPECT_TRUE(image.pixels.empty());
  // A triangle out of float's reach or with a NaN corner is left out.
  Polygon wild = p;
  const unsigned far = static_cast<unsigned>(wild.mesh.vertices.size());
  wild.mesh.vertices.push_back(ImDrawVert{ImVec2(1e30f, 50), ImVec2(0, 1), kLight});
  wild.mesh.vertices.push_back(ImDrawVert{ImVec2(std::nanf(""), 50), ImVec2(0, 1), kLight});
  wild.mesh.indices.insert(wild.mesh.indices.end(), {0u, 1u, far, 0u, 2u, far + 1});
  StrokeImage tame;
  rasterize_strokes(one(p.mesh), ImVec2(0, 0), 1.0f, PixelRect{0, 0, 200, 200}, tame);
  rasterize_strokes(one(wild.mesh), ImVec2(0, 0), 1.0f, PixelRect{0, 0, 200, 200}, image);
  EXPECT_EQ(image.rect, tame.rect);
  EXPECT_EQ(image.pixels, tame.pixels);
}

TEST(StrokeImage, StrokesInOneImageAddTheirLight) {
  // Overlapping and apart, in colours of their own; the sum rounded once
  // and held at 255.
  Polygon a = fan(ImVec2(30, 30), 15, 8, 0.0f), b = fan(ImVec2(40, 30), 15, 8, 0.0f), c = fan(ImVec2(90, 90), 5, 6, 0.0f);
  for (ImDrawVert& v : b.mesh.vertices) v.col = IM_COL32(250, 1, 0, 0);
  for (ImDrawVert& v : c.mesh.vertices) v.col = IM_COL32(0, 0, 7, 0);
  const StrokeMesh empty;
  const StrokeMesh* meshes[] = {&a.mesh, &empty, &b.mesh, &c.mesh};
  StrokeImage image;
  rasterize_strokes(meshes, ImVec2(0, 0), 1.0f, PixelRect{0, 0, 200, 200}, image);
  EXPECT_EQ(image.rect, (PixelRect{15, 15, 95, 94}));  // y to 94.3
  EXPECT_EQ(at(image, 20, 30), kLight);
  EXPECT_EQ(at(image, 35, 30), IM_COL32(255, 21, 30, 0));
  EXPECT_EQ(at(image, 50, 30), IM_COL32(250, 1, 0, 0));
  EXPECT_EQ(at(image, 90, 90), IM_COL32(0, 0, 7, 0));
  EXPECT_EQ(at(image, 60, 60), 0u);
}

TEST(StrokeImage, AnUnchangedStrokeKeepsItsImage) {
  HeadlessGui g(ImVec2(200, 200));
  std::vector<ImVec2> points;
  for (int i = 0; i < 50; ++i) points.emplace_back(20.0f + 3.0f * i, 100.0f + 30.0f * std::sin(0.2f * i));
  StrokeOptions options;
  options.feather_px = 6.0f;
  StrokeOptions line;
  const auto texture_of_frame = [&](ImU32 color) {
    ImTextureID id{};
    g.step([&](FrameRequests&) {
      ImDrawList* list = ImGui::GetBackgroundDrawList();
      const AdditiveStroke strokes[] = {{points, color, options}, {points, IM_COL32(40, 40, 40, 0), line}};
      draw_additive_strokes_as_cached_image(list, strokes, 7);
      id = list->CmdBuffer.back().GetTexID();
      if (list->CmdBuffer.back().ElemCount == 0) id = list->CmdBuffer[list->CmdBuffer.Size - 2].GetTexID();
    });
    return id;
  };
  const ImTextureID first = texture_of_frame(kLight);
  ASSERT_TRUE(stroke_image_serial(first));
  EXPECT_EQ(texture_of_frame(kLight), first);  // the frame comparison sees no change
  const StrokeImage* image = find_stroke_image(*stroke_image_serial(first));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixels.size(), static_cast<size_t>(image->stride * (image->rect.y1 - image->rect.y0)));
  const ImTextureID brighter = texture_of_frame(IM_COL32(20, 40, 60, 0));
  EXPECT_NE(brighter, first);  // a new picture, a new texture
  EXPECT_EQ(find_stroke_image(*stroke_image_serial(first)), nullptr);
  EXPECT_FALSE(stroke_image_serial(kFeatherTexture));
  EXPECT_EQ(g.data().stroke_images.size(), 1u);  // one image per owner, reused
}

TEST(StrokeImage, WithoutImagesTheStrokesAreTheirTriangles) {
  HeadlessGui g(ImVec2(200, 200));
  g.data().cpu_stroke_images = false;
  const ImVec2 points[] = {ImVec2(20, 20), ImVec2(120, 60)};
  StrokeOptions wide;
  wide.width = 8.0f;
  wide.feather_px = 6.0f;
  g.step([&](FrameRequests&) {
    const AdditiveStroke strokes[] = {{points, IM_COL32(20, 40, 60, 0), wide}, {points, kLight, {}}};
    draw_additive_strokes_as_cached_image(ImGui::GetBackgroundDrawList(), strokes, 7);
  });
  std::vector<ImU32> colours;
  for (int l = 0; l < g.draw_data()->CmdListsCount; ++l) {
    const ImDrawList* list = g.draw_data()->CmdLists[l];
    for (const ImDrawCmd& c : list->CmdBuffer) {
      if (c.UserCallback || c.ElemCount == 0) continue;
      EXPECT_EQ(c.GetTexID(), kFeatherTexture);
      colours.push_back(list->VtxBuffer[static_cast<int>(c.VtxOffset + list->IdxBuffer[static_cast<int>(c.IdxOffset)])].col);
    }
  }
  EXPECT_EQ(colours, (std::vector<ImU32>{IM_COL32(20, 40, 60, 0), kLight}));
  EXPECT_TRUE(g.data().stroke_images.empty());
}

}  // namespace
}  // namespace varnel::platform::gui
