// The weights from the listed pairs alone: shared-species counts for the pairs that the
// distance lines list, and for a sample whose listed pairs cannot fill its ranks, its counts
// against every sample that shares a species with it. Nothing is square in the samples.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "toolkit/parallel.h"
#include "toolkit/platform.h"
#include "toolkit/progress.h"
#include "weights/simil.h"
#include "weights/toribald.h"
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

Listed listed(const Tables& t, tk::Out& con, const Dist* dm) {
  const int n = t.sa.n;
  tk::Names nm(n);  // name number i - 1 is sample i
  for (int i = 1; i <= n; ++i) nm.add(t.sa.at(i));
  Listed ls;
  // The pairs by sample, in file order: each sample's count at at[i], then each pair put in
  // its sample's place (neighbour, rank, listed once).
  std::vector<int64_t> at(size_t(n) + 1, 0);
  std::vector<Listed::Pair> byi;
  auto place = [&](auto each) {
    for (int i = 1; i <= n; ++i) at[size_t(i)] += at[size_t(i - 1)];
    byi.resize(size_t(at[size_t(n)]));
    std::vector<int64_t> put(at.begin(), at.end() - 1);
    each([&](int i, int j, int32_t r) { byi[size_t(put[size_t(i - 1)]++)] = {j, r, 1}; });
  };
  if (dm) {
    // Each distance word's sample once; the records by their numbers, counted on a first
    // pass (with the progress lines) and placed on a second, so that they are never held
    // twice.
    std::vector<int32_t> num(size_t(dm->nwords));
    for (int w = 0; w < dm->nwords; ++w) num[size_t(w)] = nm.find(dm->words[w]) + 1;
    const int64_t nrec = int64_t(dm->nwords) * dm->kk;
    // f(i, j, rank) for each record whose two samples are known, in file order.
    auto records = [&](bool shown, auto f) {
      for (int64_t k = 1; k <= nrec; ++k) {
        if (shown && k % 20000 == 0) {
          const int64_t q = k - 2;  // the record handled last
          tk::putf(con, {int32_t(k), " Dist ", dm->words[q / dm->kk], dm->words[dm->nb[q] - 1]});
        }
        if (shown && (k & 0xffff) == 0) tk::tick(k, nrec);
        int i = num[size_t((k - 1) / dm->kk)];
        if (i == 0) continue;
        int j = num[size_t(dm->nb[k - 1] - 1)];
        if (j == 0) continue;
        f(i, j, int32_t((k - 1) % dm->kk) + 1);
      }
    };
    records(true, [&](int i, int, int32_t r) {
      if (r > ls.neigh1) ls.neigh1 = r;
      ++at[size_t(i)];
    });
    place([&](auto f) { records(false, f); });
  } else {
    struct Line {
      int32_t i, j, r;
    };
    std::vector<Line> lines;
    lines.reserve(t.distii.size());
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
      ++at[size_t(i)];
    }
    place([&](auto f) {
      for (const Line& l : lines) f(l.i, l.j, l.r);
    });
  }

  // A pair listed again counts its listings and keeps the last rank. Each sample's distinct
  // pairs are moved down in place: a pair is never written past where it is read.
  ls.off.assign(size_t(n) + 1, 0);
  std::vector<int32_t> stamp(static_cast<size_t>(n), 0);  // sample i where the neighbour was last seen
  std::vector<int64_t> pos(static_cast<size_t>(n), 0);    // its place in pairs
  int64_t w = 0;
  for (int i = 1; i <= n; ++i) {
    for (int64_t q = at[size_t(i - 1)]; q < at[size_t(i)]; ++q) {
      const Listed::Pair p = byi[size_t(q)];
      size_t jj = size_t(p.j - 1);
      if (stamp[jj] == i) {
        Listed::Pair& e = byi[size_t(pos[jj])];
        e.rank = p.rank, ++e.m;
      } else {
        stamp[jj] = i, pos[jj] = w;
        byi[size_t(w++)] = p;
      }
    }
    ls.off[size_t(i)] = w;
  }
  byi.resize(size_t(w));
  ls.pairs = std::move(byi);
  return ls;
}

void wrsparse(const Tables& t, const Totals& tot, const Listed& ls, int32_t neigh, tk::Out& con,
              tk::Out& simf, tk::Out& wtf, Lines* lines) {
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
    std::vector<int32_t> lj;  // the row's weight lines as numbers: neighbour, weight
    std::vector<float> lw;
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
    // The lines of the dense writer's layouts (2A10,I5,F6.3) and (2A10,3F7.4,2I6), their fields
    // put in place directly.
    const tk::Word& a = t.sa.at(i);
    for (int32_t r = 1; r <= int32_t(w.cand.size()); ++r) {
      const Cand& c = w.cand[size_t(r - 1)];
      const tk::Word& b = t.sa.at(c.j);
      char* p = w.so.room(32);
      std::memcpy(p, a.c, 10), std::memcpy(p + 10, b.c, 10);
      tk::edi(p + 20, 5, r), tk::edf(p + 25, 6, 3, c.v / 1000000.0f);
      p[31] = '\n';
      w.so.commit(32);
      if (neigh1 == 0) continue;
      float ws = rankw(r, neigh);
      float wd = rankw(c.rank, neigh1);
      float x = ws * wd;
      if (x > lim) {
        p = w.wo.room(54);
        std::memcpy(p, a.c, 10), std::memcpy(p + 10, b.c, 10);
        tk::edf(p + 20, 7, 4, x), tk::edf(p + 27, 7, 4, ws), tk::edf(p + 34, 7, 4, wd);
        tk::edi(p + 41, 6, neigh), tk::edi(p + 47, 6, neigh1);
        p[53] = '\n';
        if (lines) {  // the weight as a reader of the line's third word finds it
          int b0 = 20;
          while (b0 < 27 && p[b0] == ' ') ++b0;
          w.lj.push_back(c.j), w.lw.push_back(tk::getnum(tk::word(std::string_view(p + b0, size_t(27 - b0)))));
        }
        w.wo.commit(54);
      }
    }
    w.so.flush(), w.wo.flush();
  };

  // Rows in batches over the workers; their text is written in order while the next batch
  // is ranked.
  const int batch = 256 * nw;
  struct Batch {
    std::vector<std::string> stxt, wtxt;  // per row: its lines of each file
    std::vector<std::vector<int32_t>> lj;  // per row: its weight lines as numbers
    std::vector<std::vector<float>> lw;
  };
  Batch bufs[2];
  for (Batch& bu : bufs) {
    bu.stxt.resize(size_t(batch)), bu.wtxt.resize(size_t(batch));
    if (lines) bu.lj.resize(size_t(batch)), bu.lw.resize(size_t(batch));
  }
  if (lines) lines->i.clear(), lines->j.clear(), lines->w.clear();
  auto compute = [&](int q, Batch& bu) {
    const int base = q * batch, nb = std::min(batch, n - base);
    if (k > 0)
      tk::parfor(nb, 16, nw, [&](int b, int e, int wid) {
        Work& w = work[size_t(wid)];
        for (int x = b; x < e; ++x) {
          if (lines) w.lj.clear(), w.lw.clear();
          row(base + x + 1, w);
          bu.stxt[size_t(x)].swap(w.sbuf), w.sbuf.clear();
          bu.wtxt[size_t(x)].swap(w.wbuf), w.wbuf.clear();
          if (lines) bu.lj[size_t(x)].swap(w.lj), bu.lw[size_t(x)].swap(w.lw);
        }
      });
  };
  auto write = [&](int q, Batch& bu) {
    const int base = q * batch, nb = std::min(batch, n - base);
    for (int x = 0; x < nb; ++x) {
      int i = base + x + 1;
      if (i % 100 == 0) tk::putf(con, {"Writing output  ", t.sa.at(i), int32_t(i)});
      simf.put(bu.stxt[size_t(x)]), wtf.put(bu.wtxt[size_t(x)]);
      bu.stxt[size_t(x)].clear(), bu.wtxt[size_t(x)].clear();
      if (lines) {
        const std::vector<int32_t>& lj = bu.lj[size_t(x)];
        lines->i.insert(lines->i.end(), lj.size(), i);
        lines->j.insert(lines->j.end(), lj.begin(), lj.end());
        lines->w.insert(lines->w.end(), bu.lw[size_t(x)].begin(), bu.lw[size_t(x)].end());
      }
    }
  };
  tk::overlapped((n + batch - 1) / batch, bufs, compute, write,
                 [&](int q) { tk::tick(int64_t(q) * batch, n); });
  tk::tick(n, n);
}

}  // namespace weights
