/*
 * Tests the key-value store. It covers the text encoding, made of a header line and
 * length-prefixed entries, and loading and saving the store file in its data folder. Saves write a
 * temporary next to the store, hold a lock on it while under way, and rename a new file into
 * place. A load deletes only temporaries that no save holds, and a store that has not changed is
 * not written again. Other tests cover concurrent and killed savers, the 1 MiB size limit, a
 * folder that cannot be flushed, and how the folder is chosen from XDG_DATA_HOME and HOME.
 */
#include "platform/store/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "support/log_capture.h"

namespace fs = std::filesystem;
using varnel::platform::store::storage_dir;
using varnel::platform::store::Storage;
using varnel::platform::store::store_file;

namespace {

// Saves a variable's value on construction and restores or unsets it on destruction, so a test can
// change XDG_DATA_HOME and HOME and still leave the environment as it found it.
struct EnvGuard {
  explicit EnvGuard(const char* n) : name(n) {
    if (const char* v = std::getenv(n)) old = v;
  }
  ~EnvGuard() { old ? setenv(name, old->c_str(), 1) : unsetenv(name); }
  const char* name;
  std::optional<std::string> old;
};

// Gives a per-process path under the temp folder after deleting anything a run with the same pid
// left there. The folder itself is not created.
fs::path temp_dir() {
  fs::path d = fs::temp_directory_path() / ("varnel_store_" + std::to_string(getpid()));
  fs::remove_all(d);
  return d;
}

// These keys and values cover an empty key, an empty value, newlines, digits that look like length
// fields, a NUL byte and non-UTF-8 bytes. All of them must survive encode followed by decode.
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
  // Setting an existing key replaces its value instead of adding a second entry.
  s.set("digits", "replaced");
  EXPECT_EQ(s.get("digits"), "replaced");
  EXPECT_EQ(s.get("missing"), std::nullopt);
}

TEST(Store, RejectsBrokenText) {
  Storage s;
  s.set("a", "bc");
  const std::string good = s.encode();
  ASSERT_TRUE(Storage::decode(good).ok());
  // The good text is the header followed by "1 2\nabc\n", that is, the key and value lengths, then
  // key a and value bc. The bad cases are: empty text, a wrong header, a missing or misplaced
  // final newline, key a repeated, a non-numeric length, an entry without its newline, a length
  // past the end, and an entry one byte longer than its lengths.
  for (const std::string& bad :
       {std::string(""), std::string("other header\n"), good.substr(0, good.size() - 1),
        good.substr(0, good.size() - 2) + "\n", good + "1 1\nab\n", good + "x 1\nab\n",
        good + "1 1\nab", good + "1 99\nab\n", good + "1 2\nabc\n"}) {
    EXPECT_FALSE(Storage::decode(bad).ok()) << bad;
  }
  // This has the same shape as the repeated-key case but uses key b, so that case failed only
  // because a appeared twice.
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
  // No temporary of its own is left: the folder holds the store and the leftover.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  // The saved store must not be readable by other users.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::others_read, fs::perms::none);

  std::ofstream(file, std::ios::trunc) << "garbage";
  // Unreadable content is an error, not an empty store.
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
  for (const Case c : {Case{varnel::platform::store::kMaxStoreBytes, true},
                       Case{varnel::platform::store::kMaxStoreBytes + 1, false}}) {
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
// saves finds one whole store, never a half-written or empty one, and the
// loads' clean-up never takes a temporary from a save under way.
TEST(Store, ConcurrentSavesLeaveAWholeStore) {
  fs::path dir = temp_dir();
  const fs::path file = store_file(dir);
  // The folder and an initial store exist before the savers start, so even the first loads find a
  // whole file.
  ASSERT_TRUE(Storage{}.write(file).ok());
  // Each save has something new, so none is skipped.
  const auto saver = [&](size_t size, char c) {
    Storage s;
    for (int i = 0; i < 40; ++i) {
      s.set("k", std::string(size, static_cast<char>(c + i % 2)));
      EXPECT_TRUE(s.write(file).ok());
    }
  };
  std::thread a(saver, 5000, 'a');
  std::thread b(saver, 7000, 'x');
  int loads = 0;
  // These loads run while both threads save. If a load's clean-up removed a temporary that a save
  // still holds, that save's rename would fail its EXPECT.
  for (; loads < 100; ++loads) ASSERT_TRUE(Storage::load(file).ok());
  a.join();
  b.join();
  const auto last = Storage::load(file);
  ASSERT_TRUE(last.ok());
  const size_t size = last->get("k")->size();
  // Whichever rename came last wins, so the value is whole and comes from one saver: 5000 or 7000
  // bytes.
  EXPECT_TRUE(size == 5000 || size == 7000) << size;
  // Only the store remains; neither saver left a temporary behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

// Lists only the direct entries of dir, so whole folder contents can be compared exactly.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(Store, LoadRemovesOnlyTemporariesNoSaveHolds) {
  const fs::path dir = temp_dir();
  const fs::path file = store_file(dir);
  Storage s;
  s.set("k", "v");
  ASSERT_TRUE(s.write(file).ok());
  const std::string t = file.filename().string();
  // A temporary is the store's name, a dot and six letters or digits, whether it holds data or is
  // empty.
  std::ofstream(dir / (t + ".a1B2c3")) << std::string(340, 'x');  // killed after writing
  std::ofstream(dir / (t + ".Zz09yY"));                            // killed before
  // A save under way holds the lock on its temporary.
  const int live = ::open((dir / (t + ".L1veAb")).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  // Not a temporary of a save, or not a plain file: kept.
  const std::set<std::string> others = {t + ".tmp", t + ".a1B2c", t + ".a1B2c3d", t + ".a1-2c3",
                                        t + "Xa1B2c3", "other.a1B2c3", "target"};
  for (const auto& name : others) std::ofstream(dir / name) << "x";
  fs::create_symlink(dir / "target", dir / (t + ".Sym123"));
  fs::create_directory(dir / (t + ".Dir123"));

  const auto loaded = Storage::load(file);
  ASSERT_TRUE(loaded.ok()) << loaded.error().message();
  EXPECT_EQ(loaded->get("k"), "v");
  std::set<std::string> expected = others;
  expected.insert({t, t + ".L1veAb", t + ".Sym123", t + ".Dir123"});
  EXPECT_EQ(names_in(dir), expected);

  ::close(live);  // its process ended without renaming it
  // Closing the descriptor released the lock, so this load now deletes that temporary.
  ASSERT_TRUE(Storage::load(file).ok());
  expected.erase(t + ".L1veAb");
  EXPECT_EQ(names_in(dir), expected);
  fs::remove_all(dir);
}

// Copies killed wherever they are in their saves: the next start's load
// leaves the store and nothing else.
TEST(Store, TemporariesOfKilledSavesAreGoneAfterTheNextLoad) {
  const fs::path dir = temp_dir();
  const fs::path file = store_file(dir);
  Storage first;
  first.set("k", std::string(300, 'k'));
  ASSERT_TRUE(first.write(file).ok());
  // Each of the 20 rounds forks a child that saves forever and signals after each save. The child
  // is killed at an arbitrary point in a later save, which can leave a temporary behind.
  for (int i = 0; i < 20; ++i) {
    int saved[2];
    ASSERT_EQ(::pipe(saved), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // PR_SET_PDEATHSIG kills the child if the test process dies first, so no saver outlives the
    // test.
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::close(saved[0]);
      Storage s;
      for (int n = 0;; ++n) {
        s.set("k", std::string(300, static_cast<char>('a' + n % 26)));
        (void)s.write(file);
        (void)!::write(saved[1], "s", 1);
      }
    }
    ::close(saved[1]);
    char c;
    ASSERT_EQ(::read(saved[0], &c, 1), 1);  // killed in its second save or later
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(saved[0]);
  }
  // The count before the load is reported only when the check fails, to show how many leftovers
  // the load faced.
  const size_t before = names_in(dir).size();
  const auto loaded = Storage::load(file);
  ASSERT_TRUE(loaded.ok()) << loaded.error().message();
  EXPECT_EQ(loaded->get("k")->size(), 300u);
  EXPECT_EQ(names_in(dir), std::set<std::string>{file.filename().string()}) << before << " names before the load";
  fs::remove_all(dir);
}

TEST(Store, AnUnchangedStoreIsNotWrittenAgain) {
  const fs::path dir = temp_dir();
  const fs::path file = store_file(dir);
  // The file's identity: a write renames a new file in place.
  const auto version = [&] {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::pair<ino_t, int64_t>{0, 0};
    return std::pair<ino_t, int64_t>{st.st_ino, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
  };
  Storage s;
  s.set("k", "v");
  ASSERT_TRUE(s.write(file).ok());
  const auto written = version();
  ASSERT_TRUE(s.write(file).ok());
  s.set("k", "v");
  ASSERT_TRUE(s.write(file).ok());
  // Writing again, even after setting the same value, leaves the same inode and time, so unchanged
  // text is not rewritten.
  EXPECT_EQ(version(), written);
  s.set("k", "w");
  ASSERT_TRUE(s.write(file).ok());
  const auto changed = version();
  EXPECT_NE(changed.first, written.first);

  auto loaded = Storage::load(file);
  ASSERT_TRUE(loaded.ok());
  ASSERT_TRUE(loaded->write(file).ok());
  // A store just loaded knows what the file holds, so writing it straight back changes nothing.
  EXPECT_EQ(version(), changed);

  // Another copy replaced the file, then it was deleted: written each time.
  Storage other;
  other.set("k", "x");
  ASSERT_TRUE(other.write(file).ok());
  ASSERT_TRUE(s.write(file).ok());
  EXPECT_EQ(Storage::load(file)->get("k"), "w");
  fs::remove(file);
  ASSERT_TRUE(s.write(file).ok());
  EXPECT_EQ(Storage::load(file)->get("k"), "w");
  // The same text for another file is written there.
  ASSERT_TRUE(s.write(dir / "copy").ok());
  EXPECT_EQ(Storage::load(dir / "copy")->get("k"), "w");
  fs::remove_all(dir);
}

// A folder that can be written but not opened: the store is replaced, and
// the folder's flush that cannot be done is a warning, not a failed save.
// Root opens any folder, so the save runs in a child as nobody.
TEST(Store, AFolderThatCannotBeFlushedIsAWarning) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Problems are collected as text and sent through the pipe, because assertions in a forked
    // child do not reach the parent's results.
    std::string problems;
    // setgid must come before setuid, because after giving up root the group can no longer be
    // changed.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) problems = "could not become nobody";
    const fs::path dir = fs::temp_directory_path() / ("varnel_store_closed_" + std::to_string(getpid()));
    const fs::path file = store_file(dir);
    Storage s;
    s.set("k", "first");
    if (problems.empty() && !s.write(file).ok()) problems = "first write failed";
    ::chmod(dir.c_str(), 0300);
    {
      // With the folder at 0300, files in it can be created and renamed but the folder cannot be
      // opened. The warning is caught through the log capture.
      varnel::test::LogCapture log("varnel::platform::gui");
      s.set("k", "second");
      if (auto r = s.write(file); problems.empty() && !r.ok()) problems = "failed: " + r.error().message();
      if (problems.empty() && log.text().find("Saved the store, but could not flush its folder: " + dir.string()) ==
                                  std::string::npos)
        problems = "no warning in: " + log.text();
    }
    // Reloading shows the rename took place despite the warning.
    if (auto back = Storage::load(file); problems.empty() && (!back.ok() || back->get("k") != "second"))
      problems = "the store was not replaced";
    ::chmod(dir.c_str(), 0700);
    // The folder mode was put back to 0700 first, so remove_all can list and empty it.
    fs::remove_all(dir);
    (void)!::write(report[1], problems.data(), problems.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string problems;
  char buf[512];
  // The read loop ends at end of file, which comes once the child has written and exited.
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) problems.append(buf, static_cast<size_t>(n));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(problems, "");
}

TEST(Store, WriteFailsWhereTheDirectoryCannotBeMade) {
  fs::path base = temp_dir();
  fs::create_directories(base);
  std::ofstream(base / "file") << "x";
  Storage s;
  // A regular file stands where a folder must be created, so write fails instead of saving.
  EXPECT_FALSE(s.write(store_file(base / "file" / "pellarin")).ok());
  fs::remove_all(base);
}

TEST(StorageDir, FollowsXdgThenHome) {
  EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
  setenv("XDG_DATA_HOME", "/data/x", 1);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(storage_dir("pellarin"), fs::path("/data/x/pellarin"));
  // Only an absolute, non-empty XDG_DATA_HOME is used. A relative or empty one falls back to
  // HOME/.local/share.
  setenv("XDG_DATA_HOME", "relative/not/used", 1);
  EXPECT_EQ(storage_dir("pellarin"), fs::path("/home/u/.local/share/pellarin"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(storage_dir("pellarin"), fs::path("/home/u/.local/share/pellarin"));
  setenv("XDG_DATA_HOME", "", 1);
  EXPECT_EQ(storage_dir("pellarin"), fs::path("/home/u/.local/share/pellarin"));
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  // With neither variable set there is no folder. XDG_DATA_HOME alone is enough.
  EXPECT_EQ(storage_dir("pellarin"), std::nullopt);
  setenv("XDG_DATA_HOME", "/only/xdg", 1);
  EXPECT_EQ(storage_dir("pellarin"), fs::path("/only/xdg/pellarin"));
}

}  // namespace
