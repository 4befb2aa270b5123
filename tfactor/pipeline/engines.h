// The hand-over to the three engines (stages.h declares the stages): coordinates as texts
// that the distance engine reads back exactly.
#pragma once

#include <cstdint>
#include <string>


namespace tf {


// A coordinate text of at most w characters that the distance program reads back as v;
// exact is false when no text that short gives v (the nearest found is used). back: what
// the program reads from the text.
std::string coordtext(float v, size_t w, bool& exact, float& back);

}  // namespace tf
