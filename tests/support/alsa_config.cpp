#include "alsa_config.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace varnel::test {

void write_alsa_config(const std::string& path, const std::string& definitions) {
  std::ofstream f(path);
  // Only the devices with a hint of their own are listed.
  f << "defaults.namehint.showall off\n"
       "defaults.namehint.basic off\n"
       "defaults.namehint.extended off\n"
    << definitions;
  if (!f) throw std::runtime_error("cannot write " + path);
}

void use_alsa_config(const std::string& path, const std::string& definitions) {
  write_alsa_config(path, definitions);
  setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
}

}  // namespace varnel::test
