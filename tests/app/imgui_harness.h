#pragma once
// A headless ImGui context for widget tests: frames are built and ended
// without a window or a renderer, and the pointer and typed characters are
// simulated.

#include <functional>
#include <string_view>

#include <imgui.h>

namespace varnel::test {

class HeadlessImGui {
 public:
  HeadlessImGui() {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  }
  ~HeadlessImGui() { ImGui::DestroyContext(context_); }
  HeadlessImGui(const HeadlessImGui&) = delete;
  HeadlessImGui& operator=(const HeadlessImGui&) = delete;

  // One frame whose contents are `body`, drawn in a fixed full-screen window.
  void frame(const std::function<void()>& body) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    body();
    ImGui::End();
    ImGui::Render();
  }

  void move_to(ImVec2 p) { ImGui::GetIO().MousePos = p; }
  void press() { ImGui::GetIO().MouseDown[0] = true; }
  void release() { ImGui::GetIO().MouseDown[0] = false; }
  void type(std::string_view text) {
    for (char c : text) ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
  }

 private:
  ImGuiContext* context_ = nullptr;
};

}  // namespace varnel::test
