// The distance program: dialogue, the passes over the location file, the distance file.
#pragma once

#include <cstdint>

#include "distances/engine.h"
#include "toolkit/records.h"

namespace distances {

// The whole run on the console, ending in the closing pause.
void run(tk::Con& con);

// Everything after the dialogue: both passes over the location file and the distance file,
// closing both; progress lines on con; nthr worker threads (0: one per processor). The
// number of samples, or -1, with nothing written, when they exceed the capacity. pairs,
// when given, receives the records as numbers (the fast build only).
int32_t compute(tk::In& loc, tk::Out& con, tk::Out& dis, int32_t nn, int nthr = 0,
                Pairs* pairs = nullptr);

// The same from locations in memory, without progress lines.
int32_t compute(const Locations& loc, tk::Out& dis, int32_t nn, int nthr, Pairs* pairs);

// The line that reports the samples beyond the capacity (with the capacity).
const tk::Layout& fulllayout();

}  // namespace distances
