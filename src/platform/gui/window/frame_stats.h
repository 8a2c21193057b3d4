#pragma once
// Frame counters for measuring the window loop from outside: frames built,
// frames presented and the pixels they drew, and the time from the process's
// start to its first presented frame. Written at that frame, once a second
// and at the end to a file, as one line of "name=value" pairs each time.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace varnel::platform::gui {

class FrameStats {
 public:
  // Appends to `path`; no counting when it cannot be opened.
  explicit FrameStats(const std::string& path);
  ~FrameStats();
  FrameStats(const FrameStats&) = delete;
  FrameStats& operator=(const FrameStats&) = delete;

  void built();
  void presented(uint64_t pixels);
  // Writes the line when a second has passed since the last one (or always).
  void maybe_write(bool force = false);

 private:
  std::FILE* out_ = nullptr;
  uint64_t built_ = 0, presented_ = 0, pixels_ = 0;
  std::optional<double> first_presented_s_;
  std::chrono::steady_clock::time_point last_write_;
};

// Seconds since this process was started, as the kernel counts it (ticks of
// 1/100 s or finer), or nullopt when /proc is not there.
std::optional<double> seconds_since_process_start();

}  // namespace varnel::platform::gui
