// The distance stage: every sample's nearest neighbours written as distance records, with
// the stage's progress lines on the console.
#pragma once

#include <cstdint>

#include "toolkit/dict.h"
#include "toolkit/records.h"

namespace distances {

// The layout of a distance record: sample, neighbour, rank, distance.
const tk::Layout& reclay();

// One distance record under reclay() and its line end: 33 characters at p, the same bytes
// as tk::put gives.
void edrec(char* p, const tk::Word& a, const tk::Word& b, int32_t r, float d);

// For each sample j = 1..n of sa (n = sa.n) in turn: the console line "Calculating
// distances" with n when j is a multiple of 100, then the records of its first nn
// neighbours (at most n) on f. aeast[i], anorth[i]: coordinates of sample i + 1.
// nthr: worker threads, 0 for one per processor available (at most 8). The literal build
// sorts every sample's whole list, single-threaded.
void dists(tk::Out& f, tk::Out& con, const tk::Dict& sa, const float* aeast, const float* anorth,
           int32_t nn, int nthr = 0);

}  // namespace distances
