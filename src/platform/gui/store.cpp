/*
 * Holds string keys and values in a map and moves them to and from one length-prefixed text file.
 * encode writes the format that decode parses; decode refuses a wrong header, bad lengths,
 * truncation and duplicate keys. load reads at most kMaxStoreBytes and then decodes. write
 * encodes, fills a temporary file beside the target, syncs it, renames it over the target and
 * syncs the folder. storage_dir picks the folder from the environment.
 */
#include "platform/gui/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace varnel::platform::gui {

namespace {
constexpr std::string_view kHeader = "varnel-store 1\n";
constexpr const char* too_large = "Store file is larger than 1 MiB";

std::string errno_text(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}
}  // namespace

std::optional<std::filesystem::path> storage_dir(std::string_view app_id) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // XDG_DATA_HOME counts only when it is non-empty and absolute; a relative value falls through to
  // HOME.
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
    // The lookup takes a string_view through std::less<>, so an owned std::string is made only
    // when a new key is inserted.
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
    // For example, key "ab" and value "xyz" give "2 3\nabxyz\n".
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
  // Parses decimal digits at pos and needs `end` right after them; on success pos moves past that
  // byte. It fails on no digits, size_t overflow, text that ends after the digits, or any other
  // following byte.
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
    // Each test compares against the bytes still left instead of adding lengths, so huge lengths
    // cannot wrap. With 5 bytes left, klen 2 and vlen 3 fail, because no byte remains for the
    // closing newline.
    if (klen > text.size() - pos || vlen > text.size() - pos - klen ||
        text.size() - pos - klen - vlen < 1 || text[pos + klen + vlen] != '\n')
      return Error("Store file is truncated");
    std::string key(text.substr(pos, klen));
    // A repeated key makes the whole file an error rather than letting one value win.
    if (s.entries_.count(key)) return Error("Store file has a duplicate key");
    s.entries_.emplace(std::move(key), std::string(text.substr(pos + klen, vlen)));
    pos += klen + vlen + 1;
  }
  return s;
}

Result<Storage> Storage::load(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is the normal first run and gives an empty store; any other open failure is
    // reported.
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
  // The buffer is one byte larger than the limit. A file that grew past the limit after fstat
  // fills it, so got exceeds kMaxStoreBytes and is refused below.
  std::string text(kMaxStoreBytes + 1, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    // A read interrupted by a signal is retried and is not treated as a failure.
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
  return decode(text);
}

Result<void> Storage::write(const std::filesystem::path& file) const {
  std::error_code ec;
  const std::filesystem::path dir = file.parent_path();
  std::filesystem::create_directories(dir, ec);
  if (ec) return Error("Could not create " + dir.string() + ": " + ec.message());
  // A name of its own in the same folder: two running copies saving at once
  // never write into, or rename, each other's file. mkstemp makes it 0600.
  std::string tmp = file.string() + ".XXXXXX";
  // mkostemp replaces the XXXXXX in tmp in place, so tmp names the actual file for the later
  // unlink and rename.
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return Error(errno_text("Could not create " + tmp, errno));
  const std::string text = encode();
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return Error(errno_text("Could not write " + tmp, err));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // errno is saved straight after fsync, because close could overwrite it.
  int synced = ::fsync(fd), sync_err = errno;
  int closed = ::close(fd);
  if (synced != 0 || closed != 0) {
    int err = synced != 0 ? sync_err : errno;
    ::unlink(tmp.c_str());
    return Error(errno_text("Could not flush " + tmp, err));
  }
  // If the rename fails, the temporary file is removed and the previous store file stays as it
  // was.
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return Error(errno_text("Could not replace " + file.string(), err));
  }
  // The rename lasts only once the folder's entry is on disk.
  const std::string folder = dir.empty() ? std::string(".") : dir.string();
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place here; these errors only mean that its rename is not yet known
  // to be on disk.
  if (dfd < 0) return Error(errno_text("Could not open " + folder, errno));
  synced = ::fsync(dfd);
  sync_err = errno;
  ::close(dfd);
  if (synced != 0) return Error(errno_text("Could not flush " + folder, sync_err));
  return {};
}

}  // namespace varnel::platform::gui
