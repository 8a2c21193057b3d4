#pragma once
// Decides whether a frame's draw data would put other pixels on screen than
// the frame last presented in the same window. The loop builds a frame for
// every repaint request but renders and swaps only frames that differ, so an
// unchanged picture (silence, a steady tone) costs no GL work at all.
//
// Why skipping is safe: a skipped frame issues neither GL draws nor a buffer
// swap, so the window keeps showing the front buffer of the last presented
// frame, whose draw data equals this one's. The back buffer's contents after a
// swap are undefined, but no frame relies on them: every presented frame
// clears and draws the whole window. What the draw data does not describe is
// handled by invalidate(): the window's contents lost (exposed), its size
// changed, or a texture's pixels replaced under the same texture id.

#include <imgui.h>

#include <cstdint>
#include <vector>

namespace varnel::platform::gui {

class PresentedFrame {
 public:
  // True when `data` must be presented: it differs from the frame last
  // remembered, or nothing is remembered. Then `data` is remembered as the
  // frame presented. Allocates only when a frame outgrows the ones before.
  bool needs_present(const ImDrawData& data);
  // The next frame is presented whatever it holds.
  void invalidate() { valid_ = false; }

 private:
  void encode(const ImDrawData& data, std::vector<uint32_t>& out) const;

  std::vector<uint32_t> last_, next_;
  bool valid_ = false;
};

}  // namespace varnel::platform::gui
