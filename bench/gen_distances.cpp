// Benchmark input for the distances program.
#include <cstdio>

#include "gen.h"

namespace gen {

int distances(const std::string&, int, char**) {
  std::fprintf(stderr, "benchgen: distances input is not written yet\n");
  return 1;
}

}  // namespace gen
