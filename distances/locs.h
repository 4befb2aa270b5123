// The two passes over the location file [sample easting northing].
#pragma once

#include "toolkit/dict.h"
#include "toolkit/records.h"

namespace distances {

// The capacity, set by the build (CHAIN_QUENDIRA_MAX_SAMPLES); this is the program's value.
#ifndef CHAIN_QUENDIRA_MAX_SAMPLES
#define CHAIN_QUENDIRA_MAX_SAMPLES 400000
#endif
constexpr int maxsa = CHAIN_QUENDIRA_MAX_SAMPLES;  // most distinct sample names

// The capacities of a run: the program's values unless a caller sets others for its thread
// (tfactor lifts them; memory is then the only bound).
struct Limits {
  int sa = maxsa;  // distinct sample names
};
Limits& limits();  // the calling thread's capacities

// First pass: every line that sets words adds its first word to sa (capacity limits().sa), with
// the progress line when the count is a multiple of 100. Returns the count of distinct
// names; it is limits().sa + 1 when a new name found the dictionary full, and the pass stops there.
int pass1(tk::In& f, tk::Out& con, tk::Dict& sa);

// Second pass: for every line that sets words, the coordinates of its sample, the last line
// of a name winning; progress when the sample's number is a multiple of 100.
// aeast[i], anorth[i]: easting and northing of sample i + 1 (sa.n of each).
void pass2(tk::In& f, tk::Out& con, const tk::Dict& sa, float* aeast, float* anorth);

}  // namespace distances
