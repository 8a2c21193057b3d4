// LICENSES: the layout on a fixture of two packages (one machine-readable
// copyright file with two licences, one in free form), and the file the build
// made from the program's own link.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/files.h"

namespace {

namespace fs = std::filesystem;

using varnel::test::read_file;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Licenses, LayoutOfTwoPackages) {
  const fs::path out = fs::temp_directory_path() / ("varnel_licenses_" + std::to_string(getpid()));
  const std::string cmd = std::string(VARNEL_PYTHON) + " " VARNEL_SOURCE_DIR "/tools/licenses.py" +
                          " --doc-root " VARNEL_SOURCE_DIR "/tests/fixtures/licenses" +
                          " --package alpha=1.0 --package beta=2.0 --output " + out.string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Sections by heading; alpha in both of its own; beta's free-form file whole.
  EXPECT_EQ(read_file(out),
            "Third Party Licenses\n"
            "\n"
            "LicenseRef-public-domain - Public Domain\n"
            "\n"
            "alpha 1.0  https://alpha.example.org/src \n"
            "\n\n\n"
            "Nobody owns this.\n"
            "\n\n"
            "----------\n"
            "MIT - MIT License\n"
            "\n"
            "alpha 1.0  https://alpha.example.org/src \n"
            "\n\n\n"
            "Permission is hereby granted.\n"
            "\n"
            "THE SOFTWARE IS PROVIDED \"AS IS\".\n"
            "\n\n"
            "----------\n"
            "NOASSERTION - Debian copyright file, not machine-readable\n"
            "\n"
            "beta 2.0  https://tracker.debian.org/pkg/beta \n"
            "\n\n\n"
            "This is beta, put together by hand.\n"
            "\n"
            "It may be copied freely.\n"
            "\n\n"
            "----------\n");
  fs::remove(out);
}

TEST(Licenses, GeneratedFileNamesWhatIsLinked) {
  const std::string text = read_file(VARNEL_BINARY_DIR "/LICENSES");
  const auto lines = lines_of(text);
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Third Party Licenses");
  EXPECT_EQ(lines[1], "");
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"([A-Za-z0-9.+-]+( WITH \S+)? - .+)"))) << lines[2];
  EXPECT_EQ(lines[3], "");
  const std::regex package_line(R"(\S+ \S+  \S+ )");
  EXPECT_TRUE(std::regex_match(lines[4], package_line)) << lines[4];
  EXPECT_EQ(lines[5], "");
  // A static archive on the link line, a shared library and the embedded font.
  for (const char* package : {"libimgui-dev ", "libglfw3 ", "libc6 ", "fonts-dejavu-core "}) {
    bool found = false;
    for (const auto& line : lines) found |= line.rfind(package, 0) == 0 && std::regex_match(line, package_line);
    EXPECT_TRUE(found) << package;
  }
}

}  // namespace
