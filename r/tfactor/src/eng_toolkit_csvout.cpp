/*
 * Writes single CSV fields to an Out: names, reals with a fixed number of decimals, and integers.
 * Separators and line ends are left to the caller.
 */
#include "toolkit/csvout.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace tk {

// Blanks or tabs at either end also force quotes, and inner quotes are doubled: a"b becomes
// "a""b".
void csvname(Out& o, std::string_view s) {
  bool quote = !s.empty() && (s.front() == ' ' || s.back() == ' ' || s.front() == '\t' ||
                              s.back() == '\t');
  if (!quote) quote = s.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quote) return o.put(s);
  o.put('"');
  for (char c : s) {
    if (c == '"') o.put('"');
    o.put(c);
  }
  o.put('"');
}

void csvreal(Out& o, double v, int d) {
  if (std::isnan(v)) return o.put("NA");
  if (std::isinf(v)) return o.put(v > 0 ? "Inf" : "-Inf");
  char small[400];
  std::vector<char> big;
  char* b = small;
  size_t room = sizeof small;
  // The largest double has 309 digits before the point, so d + 330 leaves room for sign and point.
  if (size_t(d) + 330 > room) big.resize(size_t(d) + 330), b = big.data(), room = big.size();
  auto r = std::to_chars(b + 1, b + room, std::fabs(v), std::chars_format::fixed, d);
  char* s = b + 1;
  bool nonzero = false;
  for (char* q = s; q < r.ptr; ++q)
    if (*q >= '1' && *q <= '9') nonzero = true;
  // The digits start at b + 1 to keep a place free for this sign.
  if (v < 0 && nonzero) *--s = '-';  // a negative value that rounds to zero shows as 0
  o.put(std::string_view(s, size_t(r.ptr - s)));
}

void csvint(Out& o, long long v) {
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, v);
  o.put(std::string_view(b, size_t(r.ptr - b)));
}

}  // namespace tk
