// The distance program: dialogue, the passes over the location file, the distance file.
#pragma once

#include <cstdint>

#include "toolkit/records.h"

namespace distances {

// The whole run on the console, ending in the closing pause.
void run(tk::Con& con);

// Everything after the dialogue: both passes over the location file and the distance file,
// closing both; progress lines on con; nthr worker threads (0: one per processor). False,
// with nothing written, when the samples exceed the capacity.
bool compute(tk::In& loc, tk::Out& con, tk::Out& dis, int32_t nn, int nthr = 0);

}  // namespace distances
