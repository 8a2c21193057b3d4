#pragma once
// What this process has read through read() and its kin so far, all its
// threads (ended ones too) together: shows whether a file was read through
// or passed over, whatever the machine's speed.

#include <cstdint>
#include <fstream>
#include <string>

namespace varnel::test {

inline uint64_t bytes_read_by_process() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

}  // namespace varnel::test
