// The weights program run: dialogue, inputs, counts, ranking, output files, closing pause.
#pragma once

#include <cstdint>

#include "toolkit/records.h"

namespace weights {

// The whole run on the console; ends through the closing pause (tk::Exit) or tk::Fail.
void run(tk::Con& con);

// Everything after the dialogue: reads both inputs, writes and closes both outputs, with the
// progress lines on con. Throws Limit (inputs.h) at a capacity, before anything is written.
void compute(tk::Out& con, tk::In& specf, tk::In& distf, tk::Out& simf, tk::Out& wtf,
             int32_t neigh);

}  // namespace weights
