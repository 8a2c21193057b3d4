/*
 * Records which variables this process sets on itself and strips them from the environment handed
 * to programs it starts: set_for_this_process records a name only when it was unset, and
 * user_environment copies environ without entries of a recorded name.
 */
#include "platform/process/environment.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace varnel::platform::process {

namespace {

// Set once at the start, read afterwards.
std::vector<std::string>& own_names() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

void set_for_this_process(const char* name, const char* value) {
  if (std::getenv(name)) return;
  setenv(name, value, 1);
  own_names().emplace_back(name);
}

std::vector<std::string> user_environment() {
  std::vector<std::string> out;
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* eq = std::strchr(*entry, '=');
    const size_t length = eq ? static_cast<size_t>(eq - *entry) : std::strlen(*entry);
    bool own = false;
    // Names match only in full length, so a recorded "A" keeps "AB=1"; an entry without '=' counts
    // as all name.
    for (const std::string& name : own_names()) own |= name.size() == length && name.compare(0, length, *entry, length) == 0;
    if (!own) out.emplace_back(*entry);
  }
  return out;
}

}  // namespace varnel::platform::process
