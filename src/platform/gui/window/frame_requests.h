#pragma once
// What the app's frame of the main window asks of the loop: the secondary
// windows it wants open.

#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

namespace varnel::platform::gui {

// A deferred secondary window. The callback is kept until a frame no longer
// requests the window and is called whenever that window is drawn, with that
// window's ImGui context current (ImGui::GetCurrentContext()). The context
// outlives the window: opened again under the same id, the window has its
// widgets' memory (scroll positions, open sections) back.
struct ViewportRequest {
  std::string id;
  std::string title;
  ImVec2 inner_size{400, 400};
  std::function<void()> callback;
};

class FrameRequests {
 public:
  // Requests the secondary window `id` for this frame (replacing its callback).
  void show_viewport_deferred(ViewportRequest request) {
    for (auto& r : requests_) {
      if (r.id == request.id) {
        r = std::move(request);
        return;
      }
    }
    requests_.push_back(std::move(request));
  }
  const std::vector<ViewportRequest>& requests() const { return requests_; }
  std::vector<ViewportRequest> take_requests() { return std::move(requests_); }

 private:
  std::vector<ViewportRequest> requests_;
};

}  // namespace varnel::platform::gui
