// The distance program: dialogue, the passes over the location file, the distance file.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/records.h"

namespace distances {

// The whole run on the console, ending in the closing pause.
void run(tk::Con& con);

// Everything after the dialogue: both passes over the location file and the distance file,
// closing both; progress lines on con; nthr worker threads (0: one per processor). False,
// with nothing written, when the samples exceed the capacity.
// The distance records as numbers, for a caller that hands them on in memory.
struct Pairs {
  std::vector<tk::Word> words;  // sample words, ascending: word n (from 1) is words[n - 1]
  int kk = 0;                   // records a sample: its kk nearest, ranks 1..kk
  std::vector<int32_t> nb;      // record r of sample n: its neighbour's word number at
                                // (n - 1) x kk + r - 1
  bool given = false;           // false: read the file (the literal build gives none)
};

bool compute(tk::In& loc, tk::Out& con, tk::Out& dis, int32_t nn, int nthr = 0,
             Pairs* pairs = nullptr);

}  // namespace distances
