// Benchmark input for the trend program.
#include <cstdio>

#include "gen.h"

namespace gen {

int trend(const std::string&, int, char**) {
  std::fprintf(stderr, "benchgen: trend input is not written yet\n");
  return 1;
}

}  // namespace gen
