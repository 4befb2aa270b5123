// The distance program in-process on a fuzzer-made location file (part 1, named l) and
// answers (part 0), with its fast routines and with their literal twins: the same bytes.
#include "distances/quendira.h"

#include "fuzz/program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::program("quendira", distances::run, {"l"}, data, size);
  return 0;
}
