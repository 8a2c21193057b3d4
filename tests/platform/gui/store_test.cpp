/*
 * Tests the key–value store: an in-memory Storage encodes to text and decodes back, and load and
 * write move that text to and from a file. The decode tests reject truncated or malformed text and
 * duplicate keys. The file tests cover a missing file, a leftover temporary, a size limit, saves
 * racing from two threads and a directory that cannot be made. storage_dir is checked against
 * XDG_DATA_HOME and HOME, which EnvGuard puts back after the test.
 */
#include "platform/gui/store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using varnel::platform::gui::storage_dir;
using varnel::platform::gui::Storage;
using varnel::platform::gui::store_file;

namespace {

// Saves one environment variable on construction and restores it on destruction, so tests may set
// or unset it freely.
struct EnvGuard {
  explicit EnvGuard(const char* n) : name(n) {
    if (const char* v = std::getenv(n)) old = v;
  }
  // An empty `old` means the variable was unset before, so it is unset again rather than set to an
  // empty string.
  ~EnvGuard() { old ? setenv(name, old->c_str(), 1) : unsetenv(name); }
  const char* name;
  std::optional<std::string> old;
};

// The process id keeps parallel test runs apart; removing first clears what an earlier run left.
// The directory itself is not created here.
fs::path temp_dir() {
  fs::path d = fs::temp_directory_path() / ("varnel_store_" + std::to_string(getpid()));
  fs::remove_all(d);
  return d;
}

TEST(Store, RoundTripsOddKeysAndValues) {
  Storage s;
  s.set("tuner_state", R"((device_name:Some("Default"),channel_mask:Some(3)))");
  s.set("", "empty key");
  // The key holds newlines and digit groups that look like the length header, and the value holds
  // an embedded NUL, so decode must go by byte counts, not by separators.
  s.set("key with\nnewline and 12 34\n", std::string("nul\0byte", 8));
  s.set("empty value", "");
  s.set("digits", "3 4\n5");
  s.set("utf8 ℹ ⚠", "\xff\xfe not utf8");
  auto back = Storage::decode(s.encode());
  ASSERT_TRUE(back.ok()) << back.error().message();
  // Equal entries after the round trip show every odd key and value, including the empty key and
  // empty value, survive encoding.
  EXPECT_EQ(back->entries(), s.entries());
  // Setting an existing key replaces its value rather than adding a second entry.
  s.set("digits", "replaced");
  EXPECT_EQ(s.get("digits"), "replaced");
  EXPECT_EQ(s.get("missing"), std::nullopt);
}

TEST(Store, RejectsBrokenText) {
  Storage s;
  s.set("a", "bc");
  const std::string good = s.encode();
  ASSERT_TRUE(Storage::decode(good).ok());
  // Each entry is "<key length> <value length>\n" then key and value bytes and "\n". The last five
  // cases append, in order: a duplicate key "a", a non-numeric length, a missing final newline, a
  // value longer than the data, and "abc" split as key "a" again.
  for (const std::string& bad :
       {std::string(""), std::string("other header\n"), good.substr(0, good.size() - 1),
        good.substr(0, good.size() - 2) + "\n", good + "1 1\nab\n", good + "x 1\nab\n",
        good + "1 1\nab", good + "1 99\nab\n", good + "1 2\nabc\n"}) {
    EXPECT_FALSE(Storage::decode(bad).ok()) << bad;
  }
  // Key "b" with value "c" is new and well formed, so appending it decodes, unlike the duplicate
  // above.
  EXPECT_TRUE(Storage::decode(good + "1 1\nbc\n").ok());
}

TEST(Store, WritesAtomicallyAndLoads) {
  // The nested directories do not exist yet; loading tolerates that and writing must create them.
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
  // No temporary of its own is left: the folder holds the store and the leftover.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  // The written file is not readable by other users.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::others_read, fs::perms::none);

  // Text that decodes badly makes load fail rather than yield an empty store.
  std::ofstream(file, std::ios::trunc) << "garbage";
  EXPECT_FALSE(Storage::load(file).ok());
  fs::remove_all(temp_dir());
}

TEST(Store, FilesLargerThanTheLimitAreRefusedUnread) {
  fs::path dir = temp_dir();
  fs::create_directories(dir);
  const fs::path file = store_file(dir);
  const std::string head = "varnel-store 1\n1 ";
  struct Case {
    size_t bytes;
    bool loads;
  };
  for (const Case c : {Case{varnel::platform::gui::kMaxStoreBytes, true},
                       Case{varnel::platform::gui::kMaxStoreBytes + 1, false}}) {
    SCOPED_TRACE(c.bytes);
    // One entry "k" whose value fills the file to `bytes`.
    size_t value = c.bytes - head.size() - 3;
    value -= std::to_string(value).size();
    std::ofstream(file, std::ios::trunc) << head << value << "\nk" << std::string(value, 'v') << "\n";
    ASSERT_EQ(fs::file_size(file), c.bytes);
    const auto loaded = Storage::load(file);
    ASSERT_EQ(loaded.ok(), c.loads);
    if (c.loads) {
      EXPECT_EQ(loaded->get("k")->size(), value);
    } else {
      EXPECT_EQ(loaded.error().message(), "Store file is larger than 1 MiB");
    }
  }
  fs::remove_all(dir);
}

// Two running copies saving at once: every load between and after their
// saves finds one whole store, never a half-written or empty one.
TEST(Store, ConcurrentSavesLeaveAWholeStore) {
  fs::path dir = temp_dir();
  const fs::path file = store_file(dir);
  // The first write creates the directory, so the loads below never meet a missing folder.
  ASSERT_TRUE(Storage{}.write(file).ok());
  const auto saver = [&](std::string value) {
    Storage s;
    s.set("k", std::move(value));
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(s.write(file).ok());
  };
  std::thread a(saver, std::string(5000, 'a'));
  std::thread b(saver, std::string(7000, 'b'));
  int loads = 0;
  // These loads run while both threads write; each must find a complete store.
  for (; loads < 100; ++loads) ASSERT_TRUE(Storage::load(file).ok());
  a.join();
  b.join();
  const auto last = Storage::load(file);
  ASSERT_TRUE(last.ok());
  const size_t size = last->get("k")->size();
  // Whichever save finished last wins, but its value is whole: 5000 or 7000 bytes, nothing mixed.
  EXPECT_TRUE(size == 5000 || size == 7000) << size;
  // Only the store file remains, so neither thread left a temporary behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

TEST(Store, WriteFailsWhereTheDirectoryCannotBeMade) {
  fs::path base = temp_dir();
  fs::create_directories(base);
  // A regular file stands where a directory must be created, so the write has to fail rather than
  // succeed elsewhere.
  std::ofstream(base / "file") << "x";
  Storage s;
  EXPECT_FALSE(s.write(store_file(base / "file" / "pellarin")).ok());
  fs::remove_all(base);
}

// XDG_DATA_HOME is used only when it is absolute and non-empty, otherwise HOME/.local/share; with
// neither set there is no directory, and XDG alone suffices without HOME.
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
