// The weights program run: dialogue, inputs, counts, ranking, output files, closing pause.
#pragma once

#include "records.h"

namespace weights {

// The whole run on the console; ends through the closing pause (tk::Exit) or tk::Fail.
void run(tk::Con& con);

}  // namespace weights
