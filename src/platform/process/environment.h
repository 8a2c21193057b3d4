#pragma once
// Settings of this process's own in its environment, which the programs it
// starts do not inherit: they get the user's environment as it was.

#include <string>
#include <vector>

namespace varnel::platform::process {

// Sets `name` to `value` for this process unless the user set it (their
// value wins). Before any other thread runs: the environment is not
// guarded.
void set_for_this_process(const char* name, const char* value);

// This process's environment ("NAME=value") less what set_for_this_process
// added: what a program it starts gets.
std::vector<std::string> user_environment();

}  // namespace varnel::platform::process
