#include "platform/gui/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace varnel::platform::gui {

namespace {
constexpr std::string_view kHeader = "varnel-store 1\n";

std::string errno_text(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}
}  // namespace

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
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return Storage{};
    return Error(errno_text("Could not open " + file.string(), errno));
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  return decode(buf.str());
}

Result<void> Storage::write(const std::filesystem::path& file) const {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return Error("Could not create " + file.parent_path().string() + ": " + ec.message());
  std::string tmp = file.string() + ".tmp";
  // A leftover temporary (a crash mid-write) is replaced, not reused with its mode.
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Error(errno_text("Could not create " + tmp, errno));
  std::string text = encode();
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
  int synced = ::fsync(fd), sync_err = errno;
  int closed = ::close(fd);
  if (synced != 0 || closed != 0) {
    int err = synced != 0 ? sync_err : errno;
    ::unlink(tmp.c_str());
    return Error(errno_text("Could not flush " + tmp, err));
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return Error(errno_text("Could not replace " + file.string(), err));
  }
  return {};
}

}  // namespace varnel::platform::gui
