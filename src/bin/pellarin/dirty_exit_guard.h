#pragma once
// Wipes the saved store when the program ends abnormally, so the next start
// begins from the defaults instead of from settings that may have led here.

#include <cstdio>
#include <string_view>

namespace varnel::bin {

struct DirtyExitGuard {
  std::string_view app_id = "pellarin";
  // Set only once the window loop has returned without error.
  bool clean = false;
  // Where the messages go (standard error in the program).
  std::FILE* out = stderr;

  DirtyExitGuard() = default;
  DirtyExitGuard(const DirtyExitGuard&) = delete;
  DirtyExitGuard& operator=(const DirtyExitGuard&) = delete;
  ~DirtyExitGuard();
};

}  // namespace varnel::bin
