#include "tfactor/pipeline/engines.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "toolkit/records.h"
#include "toolkit/tokenise.h"

namespace tf {

std::string coordtext(float v, size_t w, bool& exact) {
  auto reads = [](const std::string& t) { return tk::getnum(tk::word(t)); };
  char b[64];
  std::vector<std::string> cand;
  auto r = std::to_chars(b, b + sizeof b, v);
  cand.emplace_back(b, r.ptr);
  r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed);
  cand.emplace_back(b, r.ptr);
  for (int p = 0; p <= 9; ++p) {
    r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, p);
    cand.emplace_back(b, r.ptr);
    r = std::to_chars(b, b + sizeof b, v, std::chars_format::scientific, p);
    cand.emplace_back(b, r.ptr);
  }
  std::string best;
  double err = INFINITY;
  exact = false;
  for (std::string t : cand) {
    // A whole number is read as it stands; a point keeps it a decimal either way.
    if (t.size() > w) continue;
    float back = reads(t);
    if (back == v && std::signbit(back) == std::signbit(v)) {
      if (!exact || t.size() < best.size()) best = t;
      exact = true;
      continue;
    }
    if (!exact && std::fabs(double(back) - double(v)) < err) err = std::fabs(double(back) - v), best = t;
  }
  if (best.empty()) best.assign(1, '0');  // (assign: GCC 12 warns falsely on = "0" here)
  return best;
}

}  // namespace tf
