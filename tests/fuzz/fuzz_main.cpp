// One libFuzzer program per target; VARNEL_FUZZ_ENTRY names its entry point.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return varnel::fuzz::VARNEL_FUZZ_ENTRY(data, size);
}
