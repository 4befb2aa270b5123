/*
 * Formats single CSV fields into an Out, leaving the commas and line ends between them to the
 * caller; csvfield runs the same quoting into a string.
 */
#include "toolkit/csvout.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tk {

void csvname(Out& o, std::string_view s) {
  bool quote = !s.empty() && (s.front() == ' ' || s.back() == ' ' || s.front() == '\t' ||
                              s.back() == '\t');
  for (size_t k = 0; k < s.size() && !quote; ++k) {
    const char c = s[k];
    quote = c == ',' || c == '"' || c == '\r' || c == '\n';
  }
  if (!quote) return o.put(s);
  o.put('"');
  for (char c : s) {
    if (c == '"') o.put('"');
    o.put(c);
  }
  o.put('"');
}

std::string csvfield(std::string_view s) {
  std::string t;
  Out o{&t};
  csvname(o, s);
  o.flush();
  return t;
}

void csvreal(Out& o, double v, int d) {
  if (std::isnan(v)) return o.put("NA");
  if (std::isinf(v)) return o.put(v > 0 ? "Inf" : "-Inf");
  // A double can have 309 whole digits; the rest covers the point and d decimals, with one byte
  // held back from fixed for the sign.
  const size_t room = size_t(d < 0 ? 0 : d) + 332;
  char* p = o.room(room);
  char* e = fixed(p, room - 1, v, d);
  size_t len = size_t(e - p);
  bool nonzero = false;
  // fixed writes the magnitude only: -0.06 with one decimal gives 0.1 and needs its minus, -0.04
  // gives 0.0.
  for (char* q = p; q < e && !nonzero; ++q) nonzero = *q >= '1' && *q <= '9';
  if (v < 0 && nonzero) {  // a negative value that rounds to zero shows as 0
    std::memmove(p + 1, p, len);
    *p = '-', ++len;
  }
  o.commit(len);
}

void csvint(Out& o, long long v) {
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, v);
  o.put(std::string_view(b, size_t(r.ptr - b)));
}

}  // namespace tk
