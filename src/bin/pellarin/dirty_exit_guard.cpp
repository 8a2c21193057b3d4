#include "dirty_exit_guard.h"

#include <filesystem>
#include <system_error>

#include "platform/store/store.h"

namespace varnel::bin {

DirtyExitGuard::~DirtyExitGuard() {
  if (clean) return;
  std::fputs("Dirty exit\n", out);
  // The same directory the shell keeps its store in.
  auto dir = platform::store::storage_dir(app_id);
  if (!dir) {
    std::fprintf(out, "Dirty exit and could not unlink config %s\n", "No storage dir");
    return;
  }
  // A missing file or a refused deletion is not worth a message.
  std::error_code ignored;
  std::filesystem::remove(platform::store::store_file(*dir), ignored);
}

}  // namespace varnel::bin
