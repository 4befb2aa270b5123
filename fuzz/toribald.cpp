// The weights program in-process on a fuzzer-made training-set file (part 1, named t),
// distance file (part 2, named d) and answers (part 0), with its fast routines and with
// their literal twins: the same bytes.
#include "weights/toribald.h"

#include "fuzz/program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::program("toribald", weights::run, {"t", "d"}, data, size);
  return 0;
}
