// The distance program: dialogue, the passes over the location file, the distance file.
#pragma once

#include "records.h"

namespace distances {

// The whole run on the console, ending in the closing pause.
void run(tk::Con& con);

}  // namespace distances
