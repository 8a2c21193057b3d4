#pragma once
// The per-user store: string keys to string values, kept in one file in the
// application's storage directory and written atomically.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/error.h"

struct stat;

namespace varnel::platform::store {

// $XDG_DATA_HOME/<app_id> (when set and absolute), else ~/.local/share/<app_id>
// with ~ from $HOME; none without either.
std::optional<std::filesystem::path> storage_dir(std::string_view app_id);
// The store's file inside a storage directory.
std::filesystem::path store_file(const std::filesystem::path& dir);

// The largest store file that is read.
inline constexpr size_t kMaxStoreBytes = 1 << 20;

class Storage {
 public:
  std::optional<std::string> get(std::string_view key) const;
  void set(std::string_view key, std::string value);
  void remove(std::string_view key);
  const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }

  // The file's text: a header line, then per entry "<key bytes> <value bytes>\n",
  // the key, the value and "\n". Lengths make any byte safe in keys and values.
  std::string encode() const;
  static Result<Storage> decode(std::string_view text);

  // A missing file is an empty store; a file larger than kMaxStoreBytes is
  // refused unread. First removes the temporaries that killed saves left
  // beside `file`; those of saves still running stay.
  static Result<Storage> load(const std::filesystem::path& file);
  // Writes a temporary file of its own beside `file`, flushes it, renames it
  // over `file` and flushes the folder. Does nothing while `file` is still
  // the one this store last loaded or wrote and holds this store's text.
  Result<void> write(const std::filesystem::path& file);

 private:
  // One version of a file: a rename puts another inode in place, and size and
  // mtime tell a reused inode number apart.
  struct FileId {
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = 0, mtime_ns = 0;
    bool operator==(const FileId&) const = default;
  };
  static FileId id_of(const struct ::stat& st);
  // The file this store was last loaded from or written to, and its text.
  struct OnDisk {
    std::filesystem::path file;
    std::string text;
    FileId id;
  };

  std::map<std::string, std::string, std::less<>> entries_;
  std::optional<OnDisk> on_disk_;
};

}  // namespace varnel::platform::store
