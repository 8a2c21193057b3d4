/*
 * Creates five per-user folders under a root and turns them into HOME and XDG variables, either
 * for a child's environment or, once per process, for this process itself under a fresh /tmp
 * folder that is removed at exit.
 */
#include "support/user_folders.h"

#include <stdlib.h>

#include <cstdlib>
#include <mutex>

namespace varnel::test {

namespace fs = std::filesystem;

UserFolders::UserFolders(const fs::path& root)
    : home_(root / "home"),
      data_(root / "data"),
      config_(root / "config"),
      cache_(root / "cache"),
      runtime_(root / "runtime") {
  for (const fs::path* p : {&home_, &data_, &config_, &cache_, &runtime_}) fs::create_directories(*p);
  // replace sets exactly owner read, write and execute (0700), whatever the umask gave.
  fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
}

std::vector<std::string> UserFolders::environment() const {
  return {"HOME=" + home_.string(), "XDG_DATA_HOME=" + data_.string(), "XDG_CONFIG_HOME=" + config_.string(),
          "XDG_CACHE_HOME=" + cache_.string(), "XDG_RUNTIME_DIR=" + runtime_.string()};
}

namespace {
fs::path process_root;
}  // namespace

void use_private_user_folders() {
  static std::once_flag once;
  // call_once makes every later call a no-op, including when mkdtemp failed, in which case the
  // variables stay as they were.
  std::call_once(once, [] {
    char tmpl[] = "/tmp/varnel-user-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    process_root = tmpl;
    for (const std::string& entry : UserFolders(process_root).environment()) {
      const size_t eq = entry.find('=');
      setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
    }
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(process_root, ignored);
    });
  });
}

}  // namespace varnel::test
