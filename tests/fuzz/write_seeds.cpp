// Writes a target's seed inputs into a corpus folder: fuzz_write_seeds <target> <folder>.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_targets.h"

// Returns 2 both for a wrong argument count and for a target name that matches none; otherwise the
// first target with that name writes its seeds and the program returns 0.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <target> <folder>\n", argv[0]);
    return 2;
  }
  for (const auto& target : varnel::fuzz::targets()) {
    if (target.name != argv[1]) continue;
    std::filesystem::create_directories(argv[2]);
    const auto seeds = target.seeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
      // Files are named seed_0, seed_1 and so on by position in the seed list, so rerunning into
      // the same folder rewrites them in place.
      std::ofstream out(std::filesystem::path(argv[2]) / ("seed_" + std::to_string(i)), std::ios::binary);
      out.write(reinterpret_cast<const char*>(seeds[i].data()), std::streamsize(seeds[i].size()));
    }
    return 0;
  }
  std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
  return 2;
}
