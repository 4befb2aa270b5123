// The weights from the listed pairs alone: shared-species counts for the pairs that the
// distance lines list, and for a sample whose listed pairs cannot fill its ranks, its counts
// against every sample that shares a species with it. Nothing is square in the samples.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <string>
#include <thread>

#include "toolkit/parallel.h"
#include "toolkit/platform.h"
#include "toolkit/progress.h"
#include "weights/simil.h"
#include "toolkit/tokenise.h"

namespace weights {

namespace {

// A candidate of a sample's ranking: its value against the sample, its number, its rank in
// the distance lines (0 when unlisted).
struct Cand {
  float v;
  int32_t j, rank;
};
// The ranking order: larger value first, equal values by the higher number first (the last
// entries of the tagged ascending sort, read backwards). A strict order without NaN.
bool before(const Cand& a, const Cand& b) { return a.v > b.v || (a.v == b.v && a.j > b.j); }

}  // namespace

Listed listed(const Tables& t, tk::Out& con) {
  const int n = t.sa.n;
  tk::Names nm(n);  // name number i - 1 is sample i
  for (int i = 1; i <= n; ++i) nm.add(t.sa.at(i));
  struct Line {
    int32_t i, j, r;
  };
  std::vector<Line> lines;
  lines.reserve(t.distii.size());
  Listed ls;
  const int32_t nrec = int32_t(t.distii.size());
  for (int32_t k = 1; k <= nrec; ++k) {
    if (k % 20000 == 0) {
      const tk::Rec& p = t.distii[size_t(k - 2)];  // the record handled last
      tk::putf(con, {k, " Dist ", p.part(0), p.part(1)});
    }
    if ((k & 0xffff) == 0) tk::tick(k, nrec);
    const tk::Rec& d = t.distii[size_t(k - 1)];
    int i = nm.find(d.part(0)) + 1;
    if (i == 0) continue;
    int j = nm.find(d.part(1)) + 1;
    if (j == 0) continue;
    int32_t r = rankof(tk::getnum(d.part(2)));
    if (r > ls.neigh1) ls.neigh1 = r;
    lines.push_back({i, j, r});
  }

  // By sample, in file order; a pair listed again counts its listings and keeps the last rank.
  std::vector<int64_t> at(size_t(n) + 1, 0);
  for (const Line& l : lines) ++at[size_t(l.i)];
  for (int i = 1; i <= n; ++i) at[size_t(i)] += at[size_t(i - 1)];
  std::vector<Listed::Pair> byi(lines.size());
  {
    std::vector<int64_t> put(at.begin(), at.end() - 1);
    for (const Line& l : lines) byi[size_t(put[size_t(l.i - 1)]++)] = {l.j, l.r, 1};
  }
  lines.clear(), lines.shrink_to_fit();
  ls.off.assign(size_t(n) + 1, 0);
  ls.pairs.reserve(byi.size());
  std::vector<int32_t> stamp(static_cast<size_t>(n), 0);  // sample i where the neighbour was last seen
  std::vector<int64_t> pos(static_cast<size_t>(n), 0);    // its place in pairs
  for (int i = 1; i <= n; ++i) {
    for (int64_t q = at[size_t(i - 1)]; q < at[size_t(i)]; ++q) {
      const Listed::Pair& p = byi[size_t(q)];
      size_t jj = size_t(p.j - 1);
      if (stamp[jj] == i) {
        Listed::Pair& e = ls.pairs[size_t(pos[jj])];
        e.rank = p.rank, ++e.m;
      } else {
        stamp[jj] = i, pos[jj] = int64_t(ls.pairs.size());
        ls.pairs.push_back(p);
      }
    }
    ls.off[size_t(i)] = int64_t(ls.pairs.size());
  }
  return ls;
}

void wrsparse(const Tables& t, const Totals& tot, const Listed& ls, int32_t neigh, tk::Out& con,
              tk::Out& simf, tk::Out& wtf) {
  static const tk::Layout lsim("(2A10,I5,F6.3,I5)");
  static const tk::Layout lwt("(2A10,3F7.4,2I6)");
  const int n = t.sa.n, nsp = t.sp.n;
  const int k = neigh < n ? neigh : n;
  const int32_t neigh1 = ls.neigh1;
  const float lim = 0.00005f;

  // Each sample's distinct species, ascending, and each species' samples, ascending.
  std::vector<int64_t> soff(size_t(n) + 1, 0);
  std::vector<int32_t> sps;
  {
    for (const Obs& o : t.ddji) ++soff[o.sa];
    for (int i = 1; i <= n; ++i) soff[size_t(i)] += soff[size_t(i - 1)];
    sps.resize(t.ddji.size());
    std::vector<int64_t> put(soff.begin(), soff.end() - 1);
    for (const Obs& o : t.ddji) sps[size_t(put[o.sa - 1]++)] = int32_t(o.sp);
    int64_t w = 0;
    for (int i = 1; i <= n; ++i) {
      auto b = sps.begin() + soff[size_t(i - 1)], e = sps.begin() + soff[size_t(i)];
      std::sort(b, e);
      e = std::unique(b, e);
      int64_t start = w;
      for (auto p = b; p < e; ++p) sps[size_t(w++)] = *p;
      soff[size_t(i - 1)] = start;
    }
    soff[size_t(n)] = w;
    sps.resize(size_t(w));
    sps.shrink_to_fit();
  }
  std::vector<int64_t> ioff(size_t(nsp) + 1, 0);
  std::vector<int32_t> isa(sps.size());
  {
    for (int32_t s : sps) ++ioff[size_t(s)];
    for (int s = 1; s <= nsp; ++s) ioff[size_t(s)] += ioff[size_t(s - 1)];
    std::vector<int64_t> put(ioff.begin(), ioff.end() - 1);
    for (int i = 1; i <= n; ++i)
      for (int64_t q = soff[size_t(i - 1)]; q < soff[size_t(i)]; ++q)
        isa[size_t(put[size_t(sps[size_t(q)] - 1)]++)] = i;
  }

  struct Work {
    std::vector<uint8_t> mark;                  // per species: 1 for the sample's own
    std::vector<int32_t> cnt, touched;          // shared counts against every sample; which are set
    std::vector<int32_t> stamp, lp, pst;        // per sample: listed for row i, where, ranked
    std::vector<Cand> cand;
    std::vector<float> srow;                    // a whole row, where a value is not a number
    std::vector<int32_t> pick;
    std::string sbuf, wbuf;
    tk::Out so{&sbuf}, wo{&wbuf};
  };
  const int nw = tk::workers();
  std::vector<Work> work(static_cast<size_t>(nw));

  // The ranking of sample i into its two streams' text.
  auto row = [&](int i, Work& w) {
    if (w.mark.empty()) {
      w.mark.assign(size_t(nsp), 0), w.cnt.assign(size_t(n), 0);
      w.stamp.assign(size_t(n), 0), w.lp.assign(size_t(n), 0), w.pst.assign(size_t(n), 0);
    }
    const int32_t ti = tot.itot[size_t(i - 1)];
    const int32_t* s0 = sps.data() + soff[size_t(i - 1)];
    const int32_t* s1 = sps.data() + soff[size_t(i)];
    for (const int32_t* s = s0; s < s1; ++s) w.mark[size_t(*s - 1)] = 1;
    w.cand.clear();
    int above = 0;  // listed values above 1, which no unlisted value reaches
    bool nan = false;
    for (int64_t q = ls.off[size_t(i - 1)]; q < ls.off[size_t(i)]; ++q) {
      const Listed::Pair& p = ls.pairs[size_t(q)];
      int32_t c = 0;
      for (int64_t a = soff[size_t(p.j - 1)]; a < soff[size_t(p.j)]; ++a)
        c += w.mark[size_t(sps[size_t(a)] - 1)];
      float cf = float(c);
      for (int32_t m = 0; m < p.m && cf != 0 && !std::isinf(cf); ++m) cf = cf * 1000000.0f;
      float v = (cf + cf) / float(ti + tot.itot[size_t(p.j - 1)]);
      nan |= std::isnan(v);
      above += v > 1.0f;
      w.cand.push_back({v, p.j, p.rank});
    }
    for (const int32_t* s = s0; s < s1; ++s) w.mark[size_t(*s - 1)] = 0;

    w.pick.clear();
    if (!nan && above >= k) {
      // Every unlisted value is at most 2c / (itot_i + itot_j) <= 1: the ranks are listed ones.
      std::partial_sort(w.cand.begin(), w.cand.begin() + k, w.cand.end(), before);
      w.cand.resize(size_t(k));
    } else {
      // Counts against every sample sharing a species with i, from the species' lists.
      w.touched.clear();
      for (const int32_t* s = s0; s < s1; ++s)
        for (int64_t a = ioff[size_t(*s - 1)]; a < ioff[size_t(*s)]; ++a) {
          int32_t j = isa[size_t(a)];
          if (w.cnt[size_t(j - 1)]++ == 0) w.touched.push_back(j);
        }
      for (size_t x = 0; x < w.cand.size(); ++x)
        w.stamp[size_t(w.cand[x].j - 1)] = i, w.lp[size_t(w.cand[x].j - 1)] = int32_t(x);
      for (int32_t j : w.touched) {
        if (w.stamp[size_t(j - 1)] == i) continue;
        float c = float(w.cnt[size_t(j - 1)]);
        w.cand.push_back({(c + c) / float(ti + tot.itot[size_t(j - 1)]), j, 0});
      }
      for (int32_t j : w.touched) w.cnt[size_t(j - 1)] = 0;
      if (nan) {
        // No strict order: the whole row through the heap sort's arrangement.
        w.srow.assign(size_t(n), 0.0f);
        for (int j = 0; j < n; ++j)
          w.srow[size_t(j)] = 0.0f / float(ti + tot.itot[size_t(j)]);
        for (const Cand& c : w.cand) w.srow[size_t(c.j - 1)] = c.v;
        std::vector<int32_t> pk(static_cast<size_t>(k));
        first(w.srow.data(), n, k, pk.data());
        std::vector<Cand> all;
        for (int r = 0; r < k; ++r) {
          int32_t j = pk[size_t(r)] + 1;
          int32_t rk = w.stamp[size_t(j - 1)] == i ? w.cand[size_t(w.lp[size_t(j - 1)])].rank : 0;
          all.push_back({w.srow[size_t(j - 1)], j, rk});
        }
        w.cand.swap(all);
      } else {
        // The positive values in ranking order, then the samples of value 0 by number, highest
        // first (listed ones keep their rank).
        auto mid = std::partition(w.cand.begin(), w.cand.end(), [](const Cand& c) { return c.v > 0; });
        size_t npos = size_t(mid - w.cand.begin());
        std::vector<Cand> zeros(mid, w.cand.end());
        w.cand.resize(npos);
        size_t take = std::min(npos, size_t(k));
        std::partial_sort(w.cand.begin(), w.cand.begin() + long(take), w.cand.end(), before);
        w.cand.resize(take);
        for (const Cand& c : w.cand) w.pst[size_t(c.j - 1)] = i;
        for (const Cand& c : zeros) w.lp[size_t(c.j - 1)] = c.rank;  // listed, value 0
        for (int j = n; j >= 1 && int(w.cand.size()) < k; --j) {
          if (w.pst[size_t(j - 1)] == i) continue;
          int32_t rk = w.stamp[size_t(j - 1)] == i ? w.lp[size_t(j - 1)] : 0;
          w.cand.push_back({0.0f / float(ti + tot.itot[size_t(j - 1)]), j, rk});
        }
      }
    }
    for (int32_t r = 1; r <= int32_t(w.cand.size()); ++r) {
      const Cand& c = w.cand[size_t(r - 1)];
      tk::put(w.so, lsim, {t.sa.at(i), t.sa.at(c.j), r, c.v / 1000000.0f});
      if (neigh1 == 0) continue;
      float ws = rankw(r, neigh);
      float wd = rankw(c.rank, neigh1);
      float x = ws * wd;
      if (x > lim) tk::put(w.wo, lwt, {t.sa.at(i), t.sa.at(c.j), x, ws, wd, neigh, neigh1});
    }
    w.so.flush(), w.wo.flush();
  };

  // Rows in batches over the workers; their text is written in order.
  const int batch = 256 * nw;
  std::vector<std::string> stxt(static_cast<size_t>(batch)), wtxt(static_cast<size_t>(batch));
  for (int base = 0; base < n; base += batch) {
    int nb = std::min(batch, n - base);
    if (k > 0)
      tk::parfor(nb, 16, nw, [&](int b, int e, int wid) {
        Work& w = work[size_t(wid)];
        for (int x = b; x < e; ++x) {
          row(base + x + 1, w);
          stxt[size_t(x)].swap(w.sbuf), w.sbuf.clear();
          wtxt[size_t(x)].swap(w.wbuf), w.wbuf.clear();
        }
      });
    for (int x = 0; x < nb; ++x) {
      int i = base + x + 1;
      if (i % 100 == 0) tk::putf(con, {"Writing output  ", t.sa.at(i), int32_t(i)});
      if (i % 16 == 0) tk::tick(i, n);
      simf.put(stxt[size_t(x)]), wtf.put(wtxt[size_t(x)]);
      stxt[size_t(x)].clear(), wtxt[size_t(x)].clear();
    }
  }
}

}  // namespace weights
