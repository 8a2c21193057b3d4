#pragma once
// For testing the program as it runs: after every present that leaves a
// window settled, what the X server shows of it is compared with the same
// frame drawn whole into the window's back buffer (so both are rounded by
// the same pixel format). One line per check is appended to a file:
// "window=TITLE size=WxH partial=0|1 differing=N". Costs a read of the
// whole window both ways per frame: never on unless asked for.

#include <cstdio>
#include <string>

#include "platform/gui/draw/present.h"

namespace varnel::platform::gui {

class PresentCheck : public PresentObserver {
 public:
  explicit PresentCheck(const std::string& path);
  ~PresentCheck() override;
  PresentCheck(const PresentCheck&) = delete;
  PresentCheck& operator=(const PresentCheck&) = delete;

  void presented(GLFWwindow* window, const std::string& title, Renderer& renderer, ImDrawData& data, int fb_w,
                 int fb_h, ImVec4 fill, bool partial) override;

 private:
  std::FILE* out_ = nullptr;
};

}  // namespace varnel::platform::gui
