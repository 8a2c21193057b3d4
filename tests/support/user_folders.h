#pragma once
// Per-user folders of a test's own. Whatever a test starts (the tuner, the
// gui demo, a sound server, the X server) gets HOME and the XDG folders
// pointed at these, so that it neither reads nor writes the user's settings,
// caches, sound server cookie or runtime links.

#include <filesystem>
#include <string>
#include <vector>

namespace varnel::test {

class UserFolders {
 public:
  // Makes home, data, config, cache and runtime (mode 0700, as the XDG
  // runtime folder must be) under `root`.
  explicit UserFolders(const std::filesystem::path& root);

  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& data() const { return data_; }
  const std::filesystem::path& config() const { return config_; }
  const std::filesystem::path& cache() const { return cache_; }
  const std::filesystem::path& runtime() const { return runtime_; }

  // HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR
  // as "NAME=value" entries for a child's environment.
  std::vector<std::string> environment() const;

 private:
  std::filesystem::path home_, data_, config_, cache_, runtime_;
};

// Points this test process's own HOME and XDG variables at folders of its
// own, once per process; they are removed when it ends. For libraries the
// test runs in itself: ALSA's configuration hook and the sound server's
// client library make folders in the runtime and config folders, Mesa keeps
// compiled shaders in the cache folder.
void use_private_user_folders();

}  // namespace varnel::test
