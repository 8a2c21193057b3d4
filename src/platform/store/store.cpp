#include "platform/store/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/log/log.h"

namespace varnel::platform::store {

namespace {
constexpr std::string_view kHeader = "varnel-store 1\n";
constexpr const char* too_large = "Store file is larger than 1 MiB";

std::string errno_text(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

spdlog::logger& logger() { return log::target("varnel::platform::gui"); }

// Temporaries. A save writes "<store>.XXXXXX" (mkstemp's six letters or
// digits) and renames it over the store. Its writer holds an advisory lock
// (flock) on it from before the first byte until after the rename, and a
// killed process loses its locks, so a temporary whose lock can be taken is a
// leftover. The lock is taken just after the file is made; should a cleaner
// lock and remove it in that moment, the writer sees that its name no longer
// leads to its file and starts over with a new name. A cleaner removes a name
// only while it holds the lock and the name still leads to the locked file.
bool is_temporary(std::string_view name, std::string_view store_name) {
  if (name.size() != store_name.size() + 7 || name.substr(0, store_name.size()) != store_name ||
      name[store_name.size()] != '.')
    return false;
  for (char c : name.substr(store_name.size() + 1))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Unlinks the temporaries beside `file` that no live save holds; anything
// that cannot be examined stays.
void remove_leftovers(const std::filesystem::path& file) {
  const std::string folder = file.has_parent_path() ? file.parent_path().string() : std::string(".");
  const std::string store_name = file.filename().string();
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const int dfd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    if (!is_temporary(e->d_name, store_name)) continue;
    const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named))
      ::unlinkat(dfd, e->d_name, 0);
    ::close(fd);
  }
  ::closedir(d);
}

// Locks a temporary just made; false when a cleaner got to it first. Where
// the file system has no locks, no cleaner can take one either.
bool lock_new_temporary(int fd, const std::string& name) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
  struct stat mine {}, named {};
  return ::fstat(fd, &mine) == 0 && ::lstat(name.c_str(), &named) == 0 && same_file(mine, named);
}
}  // namespace

Storage::FileId Storage::id_of(const struct ::stat& st) {
  return FileId{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

std::optional<std::filesystem::path> storage_dir(std::string_view app_id) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && xdg[0] == '/') return std::filesystem::path(xdg) / app_id;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / ".local" / "share" / app_id;
  return std::nullopt;
}

std::filesystem::path store_file(const std::filesystem::path& dir) { return dir / "app.store"; }

std::optional<std::string> Storage::get(std::string_view key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void Storage::set(std::string_view key, std::string value) {
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    entries_.emplace(std::string(key), std::move(value));
  } else {
    it->second = std::move(value);
  }
}

void Storage::remove(std::string_view key) {
  auto it = entries_.find(key);
  if (it != entries_.end()) entries_.erase(it);
}

std::string Storage::encode() const {
  std::string out(kHeader);
  for (const auto& [k, v] : entries_) {
    out += std::to_string(k.size());
    out += ' ';
    out += std::to_string(v.size());
    out += '\n';
    out += k;
    out += v;
    out += '\n';
  }
  return out;
}

Result<Storage> Storage::decode(std::string_view text) {
  if (text.substr(0, kHeader.size()) != kHeader) return Error("Store file has no valid header");
  Storage s;
  size_t pos = kHeader.size();
  auto number = [&](char end, size_t& out) {
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    auto [p, ec] = std::from_chars(first, last, out);
    if (ec != std::errc() || p == first || p == last || *p != end) return false;
    pos += static_cast<size_t>(p - first) + 1;
    return true;
  };
  while (pos < text.size()) {
    size_t klen = 0, vlen = 0;
    if (!number(' ', klen) || !number('\n', vlen)) return Error("Store file has a broken entry");
    if (klen > text.size() - pos || vlen > text.size() - pos - klen ||
        text.size() - pos - klen - vlen < 1 || text[pos + klen + vlen] != '\n')
      return Error("Store file is truncated");
    std::string key(text.substr(pos, klen));
    if (s.entries_.count(key)) return Error("Store file has a duplicate key");
    s.entries_.emplace(std::move(key), std::string(text.substr(pos + klen, vlen)));
    pos += klen + vlen + 1;
  }
  return s;
}

Result<Storage> Storage::load(const std::filesystem::path& file) {
  remove_leftovers(file);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Storage{};
    return Error(errno_text("Could not open " + file.string(), errno));
  }
  // The size is checked before anything is read, and the read stops past the
  // limit should the file grow meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Error(errno_text("Could not read " + file.string(), err));
  }
  if (st.st_size > static_cast<off_t>(kMaxStoreBytes)) {
    ::close(fd);
    return Error(too_large);
  }
  std::string text(kMaxStoreBytes + 1, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return Error(errno_text("Could not read " + file.string(), err));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got > kMaxStoreBytes) return Error(too_large);
  text.resize(got);
  auto s = decode(text);
  if (s) s->on_disk_ = OnDisk{file, std::move(text), id_of(st)};
  return s;
}

Result<void> Storage::write(const std::filesystem::path& file) {
  std::string text = encode();
  // Nothing new for the disk: no write and no flush.
  if (on_disk_ && on_disk_->file == file && on_disk_->text == text) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && id_of(st) == on_disk_->id) return {};
  }
  std::error_code ec;
  const std::filesystem::path dir = file.parent_path();
  std::filesystem::create_directories(dir, ec);
  if (ec) return Error("Could not create " + dir.string() + ": " + ec.message());
  // A name of its own in the same folder: two running copies saving at once
  // never write into, or rename, each other's file. mkstemp makes it 0600.
  // The lock stays on until the rename is done (see remove_leftovers).
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    if (attempt == 8) return Error("Could not lock a temporary beside " + file.string());
    tmp = file.string() + ".XXXXXX";
    fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return Error(errno_text("Could not create " + tmp, errno));
    if (!lock_new_temporary(fd, tmp)) {
      ::close(fd);  // a cleaner holds it and unlinks it
      fd = -1;
    }
  }
  const auto fail = [&](const char* what, const std::string& name) {
    const int err = errno;
    ::unlink(tmp.c_str());
    ::close(fd);
    return Error(errno_text(what + name, err));
  };
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("Could not write ", tmp);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // After a good fsync, close has nothing left to report.
  struct stat st {};
  if (::fsync(fd) != 0) return fail("Could not flush ", tmp);
  if (::fstat(fd, &st) != 0) return fail("Could not read ", tmp);
  if (::rename(tmp.c_str(), file.c_str()) != 0) return fail("Could not replace ", file.string());
  ::close(fd);
  on_disk_ = OnDisk{file, std::move(text), id_of(st)};
  // The rename lasts only once the folder's entry is on disk; until then the
  // new store is in place all the same, so a failure here is no failed save.
  const std::string folder = dir.empty() ? std::string(".") : dir.string();
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int synced = dfd < 0 ? -1 : ::fsync(dfd);
  const int err = errno;
  if (dfd >= 0) ::close(dfd);
  if (synced != 0) logger().warn("Saved the store, but could not flush its folder: {}", errno_text(folder, err));
  return {};
}

}  // namespace varnel::platform::store
