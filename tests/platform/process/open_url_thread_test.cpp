// The link opener: the address reaches the opener as its one argument, in
// the user's environment, the opener is reaped (no zombie stays), and an
// opener that cannot start is an error, not an end.
#include "platform/process/open_url.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process/environment.h"
#include "support/files.h"
#include "support/wait.h"

namespace varnel::platform::process {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using varnel::test::read_file;

// Polls `done` for up to 30 s (the machine may be busy).
bool eventually(const std::function<bool()>& done) { return varnel::test::wait_for(done, 30s); }

TEST(OpenUrl, AddressIsOneArgumentAndTheOpenerIsReaped) {
  const fs::path dir = fs::temp_directory_path() / ("varnel_open_url_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path opener = dir / "opener", out = dir / "args";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > " << (dir / "args.tmp").string() << "\nmv "
                        << (dir / "args.tmp").string() << " " << out.string() << "\n";
  fs::permissions(opener, fs::perms::owner_all);

  const std::string address = "https://example.org/a b?c=$(d)&e;'f'";
  auto pid = open_url(address, opener.string());
  ASSERT_TRUE(pid.ok()) << pid.error().message();
  ASSERT_TRUE(eventually([&] { return fs::exists(out); }));
  EXPECT_EQ(read_file(out), "1|" + address);
  // Reaped: the process entry goes away (a zombie would keep it).
  EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(*pid)); }));
  fs::remove_all(dir);
}

TEST(OpenUrl, TheOpenerGetsTheUsersEnvironmentWithoutThisProcesssOwnSettings) {
  // The tuner's own LP_NUM_THREADS where the user had none, and one the user
  // set, which this process leaves as it was.
  unsetenv("LP_NUM_THREADS");
  setenv("VARNEL_TEST_USERS_OWN", "4", 1);
  set_for_this_process("LP_NUM_THREADS", "0");
  set_for_this_process("VARNEL_TEST_USERS_OWN", "0");
  ASSERT_STREQ(std::getenv("LP_NUM_THREADS"), "0");
  ASSERT_STREQ(std::getenv("VARNEL_TEST_USERS_OWN"), "4");

  const fs::path dir = fs::temp_directory_path() / ("varnel_open_url_env_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path opener = dir / "opener", out = dir / "env";
  std::ofstream(opener) << "#!/bin/sh\nenv > " << (dir / "env.tmp").string() << "\nmv " << (dir / "env.tmp").string()
                        << " " << out.string() << "\n";
  fs::permissions(opener, fs::perms::owner_all);
  auto pid = open_url("https://example.org/", opener.string());
  ASSERT_TRUE(pid.ok()) << pid.error().message();
  ASSERT_TRUE(eventually([&] { return fs::exists(out); }));
  const std::string env = "\n" + read_file(out);
  EXPECT_EQ(env.find("\nLP_NUM_THREADS="), std::string::npos) << env;
  EXPECT_NE(env.find("\nVARNEL_TEST_USERS_OWN=4\n"), std::string::npos) << env;
  EXPECT_NE(env.find("\nPATH="), std::string::npos) << "the rest as it was";
  fs::remove_all(dir);
}

TEST(OpenUrl, MissingOpenerIsAnError) {
  auto pid = open_url("https://example.org/", "varnel-no-such-opener");
  ASSERT_FALSE(pid.ok());
  EXPECT_NE(pid.error().message().find("varnel-no-such-opener"), std::string::npos);
}

}  // namespace
}  // namespace varnel::platform::process
