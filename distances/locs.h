// The two passes over the location file [sample easting northing].
#pragma once

#include "distances/engine.h"
#include "toolkit/dict.h"
#include "toolkit/records.h"

namespace distances {

// First pass: every line that sets words adds its first word to sa (capacity limits().sa), with
// the progress line when the count is a multiple of 100. Returns the count of distinct
// names; it is limits().sa + 1 when a new name found the dictionary full, and the pass stops there.
int pass1(tk::In& f, tk::Out& con, tk::Dict& sa);

// Second pass: for every line that sets words, the coordinates of its sample, the last line
// of a name winning; progress when the sample's number is a multiple of 100.
// aeast[i], anorth[i]: easting and northing of sample i + 1 (sa.n of each).
void pass2(tk::In& f, tk::Out& con, const tk::Dict& sa, float* aeast, float* anorth);

}  // namespace distances
