// Fields of comma-separated result files: names quoted where CSV needs it, reals as plain
// decimals with the same digits as the fixed-column files, and the NA/Inf texts that R and
// pandas read as such.
#pragma once

#include <string_view>

#include "toolkit/records.h"

namespace tk {

// A name field: as it stands, or in double quotes (inner quotes doubled) when it holds a
// comma, a quote, a line break or a blank at either end.
void csvname(Out& o, std::string_view s);
// The same field as a string, for a name written on many rows.
std::string csvfield(std::string_view s);
// A real with d decimals, rounded as Fw.d rounds; NA, Inf or -Inf when it is not finite.
void csvreal(Out& o, double v, int d);
// A whole number.
void csvint(Out& o, long long v);

}  // namespace tk
