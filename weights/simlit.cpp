// The slow reference count of shared species, built into the tests only.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "simil.h"

namespace weights {

// One cursor k runs through the species-sorted records, so tot must be the totals of this same t.
// A repeated line counts once, since each sample has a single slot in ilist.
std::vector<float> simlit(const Tables& t, const Totals& tot) {
  int n = t.sa.n;
  std::vector<Obs> rec = t.ddji;  // records by species, then sample
  std::sort(rec.begin(), rec.end(),
            [](Obs a, Obs b) { return a.sp < b.sp || (a.sp == b.sp && a.sa < b.sa); });
  std::vector<float> simil(size_t(n) * size_t(n), 0.0f);
  std::vector<int32_t> ilist(static_cast<size_t>(n));
  size_t k = 0;
  for (int s = 1; s <= t.sp.n; ++s) {
    std::fill(ilist.begin(), ilist.end(), 0);
    for (int32_t q = 0; q < tot.jtot[size_t(s - 1)]; ++q) {
      const Obs& o = rec[k++];
      if (o.sp != s) throw std::logic_error("Unequal species");
      ilist[o.sa - 1] = -int32_t(o.sa);
    }
    // Present samples are stored negated, so sorting puts them ahead of the zeros: samples 2 and 5
    // of 6 give -5, -2, 0, 0, 0, 0.
    isort(ilist.data(), n);
    int m = 0;
    while (m < n && ilist[size_t(m)] != 0) ++m;
    for (int a = 0; a < m; ++a)
      for (int c = 0; c < m; ++c)
        simil[size_t(-ilist[size_t(a)] - 1) * size_t(n) + size_t(-ilist[size_t(c)] - 1)] += 1.0f;
  }
  return simil;
}

}  // namespace weights
