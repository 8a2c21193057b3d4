// The ordinary suite's share of fuzzing: every seed and every input that
// ever failed (tests/fuzz/regressions/<target>/) goes through its target's
// entry point again. A broken property aborts the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

TEST(FuzzReplay, SeedsAndEveryFormerFailureStillPass) {
  const fs::path regressions = fs::path(VARNEL_SOURCE_DIR) / "tests" / "fuzz" / "regressions";
  for (const auto& target : varnel::fuzz::targets()) {
    for (const auto& seed : target.seeds()) EXPECT_EQ(target.run(seed.data(), seed.size()), 0) << target.name;
    const fs::path dir = regressions / target.name;
    if (!fs::exists(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0) << entry.path();
    }
  }
}

}  // namespace
