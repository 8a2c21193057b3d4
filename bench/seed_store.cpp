// Saves the tuner's settings with one view chosen, as the program saves them,
// into the store the program started with this environment would load
// ($XDG_DATA_HOME/pellarin, else ~/.local/share/pellarin). The window
// benchmark starts its runs on a view this way.
//
//   seed_store VIEW      VIEW: None, XY, Scope or Analysis
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/tuner_state.h"
#include "platform/store/store.h"

namespace store = varnel::platform::store;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seed_store VIEW\n");
    return 2;
  }
  const auto view = varnel::tuner::visualization_from_variant_name(argv[1]);
  if (!view) {
    std::fprintf(stderr, "seed_store: no view named %s\n", argv[1]);
    return 2;
  }
  const auto dir = store::storage_dir("pellarin");
  if (!dir) {
    std::fprintf(stderr, "seed_store: neither XDG_DATA_HOME nor HOME is set\n");
    return 1;
  }
  std::error_code made;
  std::filesystem::create_directories(*dir, made);
  varnel::app::TunerState state;
  state.visualization = *view;
  store::Storage settings;
  settings.set(varnel::app::kTunerStateKey, varnel::app::encode_tuner_state(state));
  if (auto written = settings.write(store::store_file(*dir)); !written.ok()) {
    std::fprintf(stderr, "seed_store: %s\n", written.error().message().c_str());
    return 1;
  }
  return 0;
}
