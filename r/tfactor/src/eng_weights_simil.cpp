#include "weights/simil.h"
#include "toolkit/progress.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "toolkit/literal.h"
#include "toolkit/sorts.h"
#include "toolkit/tokenise.h"

namespace weights {

void isort(int32_t* list, int n) {
  if (n < 2) return;
  int32_t* e = list - 1;  // e[1..n]
  for (int i = 1; i <= n; ++i) {
    int32_t v = e[i];
    int p = i;
    while (p > 1) {
      int q = p / 2;
      if (e[q] > v) break;
      e[p] = e[q];
      p = q;
    }
    e[p] = v;
  }
  for (int m = n; m >= 2; --m) {
    int32_t v = e[m];
    e[m] = e[1];
    int p = 1, c = 2;
    while (c <= m - 1) {
      if (c < m - 1 && e[c] < e[c + 1]) ++c;
      if (!(v < e[c])) break;
      e[p] = e[c];
      p = c;
      c = 2 * c;
    }
    e[p] = v;
  }
}

Totals totals(const Tables& t, tk::Out& con) {
  Totals r;
  r.itot.assign(size_t(t.sa.n), 0);
  r.jtot.assign(size_t(t.sp.n), 0);
  int32_t k = 0;
  for (const Obs& o : t.ddji) {
    if (++k % 20000 == 0) tk::putf(con, {" Calculating totals", k});
    ++r.itot[o.sa - 1];
    ++r.jtot[o.sp - 1];
  }
  return r;
}

namespace {
constexpr int rows = 8;  // samples whose species bits are held together (the kernel's a0..a7)

// Counts the common bits of every pair of rows i <= j of the bit table b (n rows of wpr
// words) into cnt, both ways round. Rows past n read as the zero row. A count is a whole
// number of at most 10000, which a float holds exactly, as adding 1 at a time would give.
[[gnu::always_inline]] inline void tiles(const uint64_t* b, int n, int wpr, const uint64_t* zero,
                                         float* cnt) {
  for (int i0 = 0; i0 < n; i0 += rows) {
    int m = std::min(rows, n - i0);
    const uint64_t* bi[rows];
    for (int r = 0; r < rows; ++r) bi[r] = r < m ? b + size_t(i0 + r) * size_t(wpr) : zero;
    for (int j = i0; j < n; ++j) {
      const uint64_t* bj = b + size_t(j) * size_t(wpr);
      const uint64_t *b0 = bi[0], *b1 = bi[1], *b2 = bi[2], *b3 = bi[3], *b4 = bi[4], *b5 = bi[5],
                     *b6 = bi[6], *b7 = bi[7];
      uint64_t a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0;
      for (int w = 0; w < wpr; ++w) {
        uint64_t x = bj[w];
        a0 += uint64_t(std::popcount(b0[w] & x));
        a1 += uint64_t(std::popcount(b1[w] & x));
        a2 += uint64_t(std::popcount(b2[w] & x));
        a3 += uint64_t(std::popcount(b3[w] & x));
        a4 += uint64_t(std::popcount(b4[w] & x));
        a5 += uint64_t(std::popcount(b5[w] & x));
        a6 += uint64_t(std::popcount(b6[w] & x));
        a7 += uint64_t(std::popcount(b7[w] & x));
      }
      const uint64_t acc[rows] = {a0, a1, a2, a3, a4, a5, a6, a7};
      for (int r = 0; r < m && i0 + r <= j; ++r) {
        float c = float(acc[r]);
        cnt[size_t(i0 + r) * size_t(n) + size_t(j)] = c;
        cnt[size_t(j) * size_t(n) + size_t(i0 + r)] = c;
      }
    }
  }
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("popcnt")]] void tileshw(const uint64_t* b, int n, int wpr, const uint64_t* zero,
                                       float* cnt) {
  tiles(b, n, wpr, zero, cnt);
}
#endif
void tilessw(const uint64_t* b, int n, int wpr, const uint64_t* zero, float* cnt) {
  tiles(b, n, wpr, zero, cnt);
}
}  // namespace

std::vector<float> simlit(const Tables& t, const Totals& tot, tk::Out* con) {
  int n = t.sa.n;
  // The records by species, then sample: the order of the sorted text records.
  auto bysp = [](Obs a, Obs b) { return a.sp < b.sp || (a.sp == b.sp && a.sa < b.sa); };
  std::vector<Obs> sorted;
  const std::vector<Obs>* rec = &t.ddji;
  if (!std::is_sorted(t.ddji.begin(), t.ddji.end(), bysp)) {
    sorted = t.ddji;
    std::sort(sorted.begin(), sorted.end(), bysp);
    rec = &sorted;
  }
  std::vector<float> simil(size_t(n) * size_t(n), 0.0f);
  std::vector<int32_t> ilist(static_cast<size_t>(n));
  int32_t k = 0;
  for (int s = 1; s <= t.sp.n; ++s) {
    std::fill(ilist.begin(), ilist.end(), 0);
    for (int32_t q = 0; q < tot.jtot[size_t(s - 1)]; ++q) {
      const Obs& o = (*rec)[size_t(k++)];
      if (con && k % 20000 == 0) tk::putf(*con, {" Similarities", k});
      if (int(o.sp) != s) throw std::logic_error("Unequal species");
      ilist[o.sa - 1] = -int32_t(o.sa);
    }
    isort(ilist.data(), n);
    int m = 0;
    while (m < n && ilist[size_t(m)] != 0) ++m;
    for (int a = 0; a < m; ++a)
      for (int c = 0; c < m; ++c)
        simil[size_t(-ilist[size_t(a)] - 1) * size_t(n) + size_t(-ilist[size_t(c)] - 1)] += 1.0f;
  }
  return simil;
}

std::vector<float> simcnt(const Tables& t, tk::Out& con, bool hwpop) {
  if (tk::literal) {
    Totals tot;  // the species counts of the totals stage, without its progress lines
    tot.jtot.assign(size_t(t.sp.n), 0);
    for (const Obs& o : t.ddji) ++tot.jtot[o.sp - 1];
    return simlit(t, tot, &con);
  }
  int32_t nrec = int32_t(t.ddji.size());
  for (int32_t k = 20000; k <= nrec; k += 20000) tk::putf(con, {" Similarities", k});
  int n = t.sa.n;
  // A sample's species as bits: a species on several lines of a sample counts once, as
  // marking it in the work list does; the common bits of two rows are the shared species.
  int wpr = (t.sp.n + 63) / 64;
  std::vector<uint64_t> b(size_t(n) * size_t(wpr), 0), zero(size_t(wpr), 0);
  for (const Obs& o : t.ddji)
    b[size_t(o.sa - 1) * size_t(wpr) + size_t((o.sp - 1) / 64)] |= uint64_t(1) << ((o.sp - 1) % 64);
  std::vector<float> cnt(size_t(n) * size_t(n), 0.0f);
#if defined(__x86_64__) || defined(__i386__)
  if (hwpop && __builtin_cpu_supports("popcnt")) {
    tileshw(b.data(), n, wpr, zero.data(), cnt.data());
    return cnt;
  }
#else
  (void)hwpop;
#endif
  tilessw(b.data(), n, wpr, zero.data(), cnt.data());
  return cnt;
}

int32_t rankof(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return int32_t(v);
}

int32_t physnb(const Tables& t, tk::Out& con, std::vector<float>& simil,
               std::vector<int32_t>& iseqq) {
  int n = t.sa.n;
  iseqq.assign(size_t(n) * size_t(n), 0);
  int32_t neigh1 = 0;
  int32_t nrec = int32_t(t.distii.size());
  for (int32_t k = 1; k <= nrec; ++k) {
    if (k % 20000 == 0) {
      const tk::Rec& p = t.distii[size_t(k - 2)];  // the record handled last
      tk::putf(con, {k, " Dist ", p.part(0), p.part(1)});
    }
    const tk::Rec& d = t.distii[size_t(k - 1)];
    int i = tk::binfnd(t.sa, d.part(0));
    if (i == 0) continue;
    int j = tk::binfnd(t.sa, d.part(1));
    if (j == 0) continue;
    size_t at = size_t(i - 1) * size_t(n) + size_t(j - 1);
    simil[at] = simil[at] * 1000000.0f;
    int32_t r = rankof(tk::getnum(d.part(2)));
    iseqq[at] = r;
    if (r > neigh1) neigh1 = r;
  }
  return neigh1;
}

float rankw(int32_t r, int32_t of) {
  float x = (float(r) - 1.0f) / float(of);
  float sq = x * x;
  float u = 1.0f - sq;
  float u2 = u * u;
  return u2 * u2;
}

void first(const float* v, int n, int k, int32_t* pick) {
  if (k > n) k = n;
  if (k <= 0) return;
  bool nan = false;
  for (int j = 0; j < n; ++j) nan |= std::isnan(v[j]);
  if (nan || tk::literal) {  // no strict order: take the heap sort's arrangement itself
    std::vector<float> key(v, v + n);
    std::vector<int32_t> tag(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) tag[size_t(j)] = j + 1;
    tk::sort2(key.data(), tag.data(), n);
    for (int r = 0; r < k; ++r) pick[r] = tag[size_t(n - 1 - r)] - 1;
    return;
  }
  // Without NaN, value then index is a strict order, so the sort's last k are determined.
  struct E {
    float v;
    int32_t j;
  };
  std::vector<E> e(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) e[size_t(j)] = {v[j], j};
  std::partial_sort(e.begin(), e.begin() + k, e.end(),
                    [](E a, E b) { return a.v > b.v || (a.v == b.v && a.j > b.j); });
  for (int r = 0; r < k; ++r) pick[r] = e[size_t(r)].j;
}

void wrout(const Tables& t, const Totals& tot, const std::vector<float>& simil,
           const std::vector<int32_t>& iseqq, int32_t neigh, int32_t neigh1, tk::Out& con,
           tk::Out& simf, tk::Out& wtf) {
  static const tk::Layout lsim("(2A10,I5,F6.3,I5)");
  static const tk::Layout lwt("(2A10,3F7.4,2I6)");
  int n = t.sa.n;
  int k = neigh < n ? neigh : n;
  std::vector<float> srow(static_cast<size_t>(n));  // the sample's value against every sample
  std::vector<int32_t> pick(static_cast<size_t>(k > 0 ? k : 0));  // sample indexes of ranks 1..k
  const float lim = 0.00005f;
  for (int i = 1; i <= n; ++i) {
    if (i % 100 == 0) tk::putf(con, {"Writing output  ", t.sa.at(i), int32_t(i)});
    if (i % 16 == 0) tk::tick(i, n);
    if (k <= 0) continue;
    const float* c = simil.data() + size_t(i - 1) * size_t(n);
    for (int j = 0; j < n; ++j)
      srow[size_t(j)] = (c[j] + c[j]) / float(tot.itot[size_t(i - 1)] + tot.itot[size_t(j)]);
    first(srow.data(), n, k, pick.data());
    for (int32_t r = 1; r <= k; ++r) {
      int jn = pick[size_t(r - 1)] + 1;
      tk::put(simf, lsim, {t.sa.at(i), t.sa.at(jn), r, srow[size_t(jn - 1)] / 1000000.0f});
      if (neigh1 == 0) continue;
      float ws = rankw(r, neigh);
      float wd = rankw(iseqq[size_t(i - 1) * size_t(n) + size_t(jn - 1)], neigh1);
      float w = ws * wd;
      if (w > lim) tk::put(wtf, lwt, {t.sa.at(i), t.sa.at(jn), w, ws, wd, neigh, neigh1});
    }
  }
}

}  // namespace weights
