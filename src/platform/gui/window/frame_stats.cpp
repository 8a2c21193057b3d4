/*
 * Counts frames built and presented and the pixels drawn, and appends them as one line to a file:
 * unforced at most once a second, forced at the first presented frame and at destruction. The
 * first frame's time is the process's age, from the starttime in /proc/self/stat set against
 * CLOCK_BOOTTIME.
 */
#include "platform/gui/window/frame_stats.h"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace varnel::platform::gui {

std::optional<double> seconds_since_process_start() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold blanks and parentheses: fields count from the last ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // Field 3 (state) is the first after the name; starttime is field 22.
  for (int i = 3; i <= 22; ++i)
    if (!(fields >> field)) return std::nullopt;
  // Ticks since boot, e.g. 250 ticks at 100 per second is 2.5 s, taken from the boot clock's now.
  const double ticks = std::stod(field);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 -
         ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

FrameStats::FrameStats(const std::string& path)
    : out_(std::fopen(path.c_str(), "a")), last_write_(std::chrono::steady_clock::now()) {}

FrameStats::~FrameStats() {
  if (!out_) return;
  maybe_write(true);
  std::fclose(out_);
}

void FrameStats::built() {
  ++built_;
  maybe_write();
}

void FrameStats::presented(uint64_t pixels) {
  ++presented_;
  pixels_ += pixels;
  // Only the first presented frame records the time and forces a write.
  if (first_presented_s_) return;
  first_presented_s_ = seconds_since_process_start();
  maybe_write(true);  // a window with nothing to update may build no further frame
}

void FrameStats::maybe_write(bool force) {
  if (!out_) return;
  const auto now = std::chrono::steady_clock::now();
  // Unforced, a call within a second of the last write is skipped; the next line carries the
  // counts.
  if (!force && now - last_write_ < std::chrono::seconds(1)) return;
  last_write_ = now;
  std::fprintf(out_, "built=%llu presented=%llu pixels=%llu first_presented_s=%.3f\n",
               static_cast<unsigned long long>(built_), static_cast<unsigned long long>(presented_),
               static_cast<unsigned long long>(pixels_),
               first_presented_s_.value_or(-1.0));
  std::fflush(out_);
}

}  // namespace varnel::platform::gui
