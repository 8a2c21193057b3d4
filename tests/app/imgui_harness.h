#pragma once
// Widget tests on the toolkit's headless context: each frame's contents are
// drawn in one fixed full-screen window, and the pointer and typed characters
// are simulated.

#include <functional>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "platform/gui/testing/headless.h"

namespace varnel::test {

class HeadlessImGui {
 public:
  HeadlessImGui() : gui_(ImVec2(800, 600)) {}

  // One frame whose contents are `body`, drawn in a fixed full-screen window.
  void step(const std::function<void()>& body) {
    gui_.step([&](platform::gui::FrameRequests&) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
      body();
      ImGui::End();
    });
  }

  // The text the frame renders, in drawing order (ImGui's text log).
  std::string frame_text(const std::function<void()>& body) {
    std::string text;
    step([&] {
      ImGui::LogToBuffer();
      body();
      text = ImGui::GetCurrentContext()->LogBuffer.c_str();
      ImGui::LogFinish();
    });
    return text;
  }

  // The id of `str_id` in the test window, as a widget drawn there gets it.
  static ImGuiID id_of(const char* str_id) { return ImGui::FindWindowByName("test")->GetID(str_id); }

  // Where along the line at height y the item `id` is hovered, found by
  // moving the pointer across the window; (-1, -1) when nowhere.
  ImVec2 find_item(ImGuiID id, float y, const std::function<void()>& body) {
    for (float x = 1.0f; x < ImGui::GetIO().DisplaySize.x; x += 3.0f) {
      move_to(ImVec2(x, y));
      step(body);
      step(body);
      if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(x + 3.0f, y);
    }
    return ImVec2(-1, -1);
  }

  void move_to(ImVec2 p) { gui_.mouse_move(p); }
  void press() { gui_.mouse_button(true); }
  void release() { gui_.mouse_button(false); }

  // A left click at p spread over three frames of `body`.
  void click(ImVec2 p, const std::function<void()>& body) {
    move_to(p);
    step(body);
    press();
    step(body);
    release();
    step(body);
  }

  // The centre of the i-th line of items in the popup opened last (a combo
  // box's list, a menu), or (-1, -1) when no popup is open.
  static ImVec2 popup_line_centre(int i) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window) return ImVec2(-1, -1);
    const ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    const float line = g.FontSize + g.Style.ItemSpacing.y;
    return ImVec2(popup->Pos.x + popup->Size.x / 2,
                  popup->DC.CursorStartPos.y + i * line + g.FontSize / 2);
  }

  // Holds `key` down (or lets it go), as the window's key events do.
  void key(ImGuiKey key, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[key] = KEY_INDEX_BASE + key;
    io.KeysDown[KEY_INDEX_BASE + key] = down;
  }

  void type(std::string_view text) {
    for (char c : text) ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
  }

 private:
  // Where the simulated keys sit in the toolkit's key array.
  static constexpr int KEY_INDEX_BASE = 256;
  platform::gui::HeadlessGui gui_;
};

}  // namespace varnel::test
