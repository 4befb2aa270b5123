/*
 * Ranks the samples, species and periods, and turns their short codes back into names. codenames
 * settles the period order first, then builds the three tables; fullname looks codes up in them,
 * so before codenames has run it returns words unresolved.
 */
#include "tfactor/pipeline/codes.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "tfactor/input/table.h"
#include "tfactor/pipeline/stages.h"

namespace tf {

// byrank must hold each of 0..n-1 once, as rank is filled as its inverse: {2,0,1} gives {1,2,0}.
Codes ordered(std::vector<uint32_t> byrank, char prefix) {
  Codes c;
  c.prefix = prefix;
  const size_t n = byrank.size();
  c.byrank = std::move(byrank);
  c.rank.resize(n);
  for (size_t r = 0; r < n; ++r) c.rank[c.byrank[r]] = uint32_t(r);
  // The digits of n: 9 names take 1, 10 take 2.
  int w = 1;
  for (size_t m = n; m >= 10; m /= 10) ++w;
  c.width = w;
  if (w > 8) throw DataError("", 0, "more than 99999999 names of one kind");
  return c;
}

Codes makecodes(const Pool& p, char prefix) {
  std::vector<uint32_t> byrank(p.size());
  for (size_t k = 0; k < byrank.size(); ++k) byrank[k] = uint32_t(k);
  // By the names' bytes, so the ranks do not hang on the order of reading.
  std::sort(byrank.begin(), byrank.end(), [&](uint32_t a, uint32_t b) { return p.at(a) < p.at(b); });
  return ordered(std::move(byrank), prefix);
}

// Whether every period label is a whole number.
bool integral(const Pool& p) {
  if (p.size() == 0) return false;
  for (size_t k = 0; k < p.size(); ++k) {
    const std::string& s = p.at(uint32_t(k));
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    // Refuses an empty label or a lone sign; 18 digits fit in a signed 64-bit integer.
    if (i == s.size() || s.size() - i > 18) return false;
    for (; i < s.size(); ++i)
      if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

void codenames(Run& r) {
  // Codes for every name of every kind; the periods in the order chosen for them.
  Data& d = r.d;
  r.per = arrange_periods(r.o, d);
  r.oc.records_outside_periods = r.per.outside;
  r.oc.period_kind = kind_name(r.per.kind);
  r.oc.period_text = kind_text(r.per.kind);
  // The numeric kind admits decimals such as 0.1, hence the second test.
  r.pnum = r.per.kind == PeriodKind::numeric && integral(d.periods);
  r.cs = makecodes(d.samples, 'S');
  r.csp = makecodes(d.species, 'X');
  r.cp = ordered(r.per.order, 'P');
}

std::string_view Run::fullname(const tk::Word& w) const {
    std::string_view v = w.view();
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    if (v.size() < 2) return v;
    uint32_t r = 0;
    std::from_chars(v.data() + 1, v.data() + v.size(), r);
    // Codes count from 1, so S3 is byrank[2]; 0 is also left when no number could be read.
    if (r == 0) return v;
    switch (v[0]) {
      case 'S': return r <= cs.byrank.size() ? std::string_view(d.samples.at(cs.byrank[r - 1])) : v;
      case 'X': return r <= csp.byrank.size() ? std::string_view(d.species.at(csp.byrank[r - 1])) : v;
      case 'P': return r <= cp.byrank.size() ? std::string_view(d.periods.at(cp.byrank[r - 1])) : v;
    }
    return v;
}

}  // namespace tf
