#pragma once
// A file a test or the program it ran wrote, read whole; a test's input
// file written whole; a test's folder of its own.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace varnel::test {

// The whole file, empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes `bytes` as the whole file at `path`; the path.
inline std::filesystem::path write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// A new folder /tmp/STEM-XXXXXX, removed with all it holds when this ends
// in the process that made it (a forked child's exit leaves it); made() is
// false when it could not be made.
class TempDir {
 public:
  explicit TempDir(const std::string& stem) : owner_(getpid()) {
    std::string name = "/tmp/" + stem + "-XXXXXX";
    if (mkdtemp(name.data())) path_ = name;
  }
  ~TempDir() {
    std::error_code ignored;
    if (made() && getpid() == owner_) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool made() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  std::string string() const { return path_.string(); }

 private:
  pid_t owner_;
  std::filesystem::path path_;
};

// The test program's own folder, removed as it exits (the system's
// temporary folder where none could be made).
inline std::filesystem::path test_temp_dir() {
  static const TempDir dir("varnel-test");
  return dir.made() ? dir.path() : std::filesystem::temp_directory_path();
}

}  // namespace varnel::test
