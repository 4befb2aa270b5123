// The parts of run.json: numbers as JSON shows them (the inputs' fingerprints are taken as
// they are read, in the readers).
#pragma once

#include <cstdint>
#include <string>

namespace tf {

// A float as JSON shows it: the shortest decimal that reads back as the same float.
double jfloat(float v);

}  // namespace tf
