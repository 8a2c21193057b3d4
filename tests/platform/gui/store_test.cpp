#include "platform/gui/store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using varnel::platform::gui::storage_dir;
using varnel::platform::gui::Storage;
using varnel::platform::gui::store_file;

namespace {

struct EnvGuard {
  explicit EnvGuard(const char* n) : name(n) {
    if (const char* v = std::getenv(n)) old = v;
  }
  ~EnvGuard() { old ? setenv(name, old->c_str(), 1) : unsetenv(name); }
  const char* name;
  std::optional<std::string> old;
};

fs::path temp_dir() {
  fs::path d = fs::temp_directory_path() / ("varnel_store_" + std::to_string(getpid()));
  fs::remove_all(d);
  return d;
}

TEST(Store, RoundTripsOddKeysAndValues) {
  Storage s;
  s.set("tuner_state", R"((device_name:Some("Default"),channel_mask:Some(3)))");
  s.set("", "empty key");
  s.set("key with\nnewline and 12 34\n", std::string("nul\0byte", 8));
  s.set("empty value", "");
  s.set("digits", "3 4\n5");
  s.set("utf8 ℹ ⚠", "\xff\xfe not utf8");
  auto back = Storage::decode(s.encode());
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(back->entries(), s.entries());
  s.set("digits", "replaced");
  EXPECT_EQ(s.get("digits"), "replaced");
  EXPECT_EQ(s.get("missing"), std::nullopt);
}

TEST(Store, RejectsBrokenText) {
  Storage s;
  s.set("a", "bc");
  const std::string good = s.encode();
  ASSERT_TRUE(Storage::decode(good).ok());
  for (const std::string& bad :
       {std::string(""), std::string("other header\n"), good.substr(0, good.size() - 1),
        good.substr(0, good.size() - 2) + "\n", good + "1 1\nab\n", good + "x 1\nab\n",
        good + "1 1\nab", good + "1 99\nab\n", good + "1 2\nabc\n"}) {
    EXPECT_FALSE(Storage::decode(bad).ok()) << bad;
  }
  EXPECT_TRUE(Storage::decode(good + "1 1\nbc\n").ok());
}

TEST(Store, WritesAtomicallyAndLoads) {
  fs::path dir = temp_dir() / "nested" / "pellarin";
  fs::path file = store_file(dir);
  auto empty = Storage::load(file);
  ASSERT_TRUE(empty.ok());  // a missing file is an empty store
  EXPECT_TRUE(empty->entries().empty());

  Storage s;
  s.set("k", "first");
  ASSERT_TRUE(s.write(file).ok());
  // A temporary left over by a crash mid-write never replaces the store.
  std::ofstream(file.string() + ".tmp") << "varnel-store 1\n1 4\nkhal";
  EXPECT_EQ(Storage::load(file)->get("k"), "first");
  s.set("k", "second");
  ASSERT_TRUE(s.write(file).ok());
  EXPECT_EQ(Storage::load(file)->get("k"), "second");
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::others_read, fs::perms::none);

  std::ofstream(file, std::ios::trunc) << "garbage";
  EXPECT_FALSE(Storage::load(file).ok());
  fs::remove_all(temp_dir());
}

TEST(Store, WriteFailsWhereTheDirectoryCannotBeMade) {
  fs::path base = temp_dir();
  fs::create_directories(base);
  std::ofstream(base / "file") << "x";
  Storage s;
  EXPECT_FALSE(s.write(store_file(base / "file" / "pellarin")).ok());
  fs::remove_all(base);
}

TEST(StorageDir, FollowsXdgThenHome) {
  EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
  setenv("XDG_DATA_HOME", "/data/x", 1);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(storage_dir("pellarin"), fs::path("/data/x/pellarin"));
  setenv("XDG_DATA_HOME", "relative/not/used", 1);
  EXPECT_EQ(storage_dir("pellarin"), fs::path("/home/u/.local/share/pellarin"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(storage_dir("pellarin"), fs::path("/home/u/.local/share/pellarin"));
  setenv("XDG_DATA_HOME", "", 1);
  EXPECT_EQ(storage_dir("pellarin"), fs::path("/home/u/.local/share/pellarin"));
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  EXPECT_EQ(storage_dir("pellarin"), std::nullopt);
  setenv("XDG_DATA_HOME", "/only/xdg", 1);
  EXPECT_EQ(storage_dir("pellarin"), fs::path("/only/xdg/pellarin"));
}

}  // namespace
