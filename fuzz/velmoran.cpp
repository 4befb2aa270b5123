// The trend program in-process on a fuzzer-made weight file (part 1, named w), occurrence
// file (part 2, named o), exclusion list (part 3, named x) and answers (part 0), with its
// fast routines and with their literal twins: the same bytes.
#include "fuzz/program.h"
#include "trend/trend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::program("velmoran", trend::run, {"w", "o", "x"}, data, size);
  return 0;
}
