#pragma once
// A file a test or the program it ran wrote, read whole.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace varnel::test {

// The whole file, empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace varnel::test
