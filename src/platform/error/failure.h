#pragma once
// A failure on the main thread: a broken invariant with no recovery path
// (a failed analysis thread noticed at its stop, and the like). The program
// entry catches it, prints its text and ends with exit status 101 through
// the dirty-exit guard.

#include <stdexcept>
#include <string>

namespace varnel::platform {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& text) : std::runtime_error(text) {}

  std::string text() const { return what(); }
};

}  // namespace varnel::platform
