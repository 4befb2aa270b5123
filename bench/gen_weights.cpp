// Benchmark input for the weights program.
#include <cstdio>

#include "gen.h"

namespace gen {

int weights(const std::string&, int, char**) {
  std::fprintf(stderr, "benchgen: weights input is not written yet\n");
  return 1;
}

}  // namespace gen
