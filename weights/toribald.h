// The weights program run: dialogue, inputs, counts, ranking, output files, closing pause.
#pragma once

#include <cstdint>

#include "toolkit/records.h"
#include "weights/engine.h"

namespace weights {

// The whole run on the console; ends through the closing pause (tk::Exit) or tk::Fail.
void run(tk::Con& con);

// Everything after the dialogue: reads both inputs, writes and closes both outputs, with the
// progress lines on con. Throws Limit (inputs.h) at a capacity, before anything is written.
// lines, when given, receives the weight lines as numbers; dmem, when given, takes the
// place of distf and smem of specf (the fast build only: the literal build reads the files).
void compute(tk::Out& con, tk::In& specf, tk::In& distf, tk::Out& simf, tk::Out& wtf,
             int32_t neigh, Lines* lines = nullptr, const Dist* dmem = nullptr,
             const TrainingPairs* smem = nullptr);

}  // namespace weights
