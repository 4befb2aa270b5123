// benchgen <trend|weights|distances|dwc> <folder> [options]: writes a program's benchmark input.
#include <cstdio>
#include <cstring>

#include "bench/gen.h"

// Hands the folder and remaining arguments to the generator named first and exits with its result:
// 0 on success, 1 when the output cannot be made, 2 for bad arguments.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: benchgen trend|weights|distances|dwc|national <folder> [options]\n");
    return 2;
  }
  // Options start at argv[3]; with just a kind and a folder argc is 3, so the generator sees a
  // count of 0.
  if (!std::strcmp(argv[1], "trend")) return gen::trend(argv[2], argc - 3, argv + 3);
  if (!std::strcmp(argv[1], "weights")) return gen::weights(argv[2], argc - 3, argv + 3);
  if (!std::strcmp(argv[1], "distances")) return gen::distances(argv[2], argc - 3, argv + 3);
  if (!std::strcmp(argv[1], "national")) return gen::national(argv[2], argc - 3, argv + 3);
  if (!std::strcmp(argv[1], "dwc")) return gen::dwc(argv[2], argc - 3, argv + 3);
  std::fprintf(stderr, "benchgen: unknown input kind %s\n", argv[1]);
  return 2;
}
