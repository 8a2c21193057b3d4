#pragma once
// The per-user store: string keys to string values, kept in one file in the
// application's storage directory and written atomically.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace varnel::platform::gui {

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
  // refused unread.
  static Result<Storage> load(const std::filesystem::path& file);
  // Writes a temporary file of its own beside `file`, flushes it, renames it
  // over `file` and flushes the folder.
  Result<void> write(const std::filesystem::path& file) const;

 private:
  std::map<std::string, std::string, std::less<>> entries_;
};

}  // namespace varnel::platform::gui
