#include "distances/near.h"

#include <algorithm>
#include <array>
#include <limits>

#include "toolkit/sorts.h"

namespace distances {

namespace {

constexpr int leafsz = 16;  // most sites in a leaf of the tree
constexpr float inf = std::numeric_limits<float>::infinity();

// The least stored distance from (x, y) to any place in the box: the rounded gap on each
// axis goes through the same arithmetic as a real pair. Every step of dst (rounding of the
// difference, squares and sum in 64 bits, square root, rounding to 32 bits) is monotone, so
// no sample in the box can have a smaller stored distance.
inline float boxlb(float x, float y, float xlo, float xhi, float ylo, float yhi) {
  const float gx = x < xlo ? xlo - x : x > xhi ? x - xhi : 0.0f;
  const float gy = y < ylo ? ylo - y : y > yhi ? y - yhi : 0.0f;
  const double dx = gx, dy = gy;
  return float(std::sqrt(dx * dx + dy * dy));
}

// The k best neighbours seen so far, as a heap whose top is the last of them in ranking order.
struct Best {
  std::vector<Nb>& h;  // the heap
  size_t k;            // neighbours wanted
  bool full() const { return h.size() == k; }
  const Nb& top() const { return h.front(); }
  // Takes c when it ranks before the present last one (or while there is room).
  bool offer(const Nb& c) {
    if (h.size() < k) {
      h.push_back(c);
      std::push_heap(h.begin(), h.end(), Before());
      return true;
    }
    if (!before(c, h.front())) return false;
    // Replace the top and sift it down.
    size_t j = 0;
    const size_t m = h.size();
    for (;;) {
      size_t c1 = 2 * j + 1;
      if (c1 >= m) break;
      if (c1 + 1 < m && before(h[c1], h[c1 + 1])) ++c1;
      if (!before(c, h[c1])) break;
      h[j] = h[c1];
      j = c1;
    }
    h[j] = c;
    return true;
  }
};

}  // namespace

Index::Index(const float* ae, const float* an, int n) : ae_(ae), an_(an), n_(n) {
  struct P {
    float x, y;
    int32_t t;
  };
  std::vector<P> fin;
  fin.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    if (std::isfinite(ae[i]) && std::isfinite(an[i])) {
      // -0 and +0 give the same distances to everything: one site.
      fin.push_back({ae[i] + 0.0f, an[i] + 0.0f, i + 1});
    } else {
      if (std::isnan(ae[i]) || std::isnan(an[i])) anynan_ = true;
      inft.push_back(i + 1);
    }
  }
  std::sort(fin.begin(), fin.end(), [](const P& a, const P& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.t < b.t;
  });
  // Group the samples at one place into a site, its samples in ascending order.
  std::vector<float> gx, gy;  // coordinates of site s
  std::vector<int32_t> gb;    // first position of site s in fin; gb[ns] = fin.size()
  for (size_t i = 0; i < fin.size(); ++i) {
    if (i == 0 || fin[i].x != fin[i - 1].x || fin[i].y != fin[i - 1].y) {
      gx.push_back(fin[i].x);
      gy.push_back(fin[i].y);
      gb.push_back(int32_t(i));
    }
  }
  gb.push_back(int32_t(fin.size()));
  const int ns = int(gx.size());

  // The tree over a permutation of the sites: node ranges are ranges of pm.
  std::vector<int32_t> pm(ns);
  for (int s = 0; s < ns; ++s) pm[s] = s;
  nodes.reserve(size_t(4 * ns / leafsz + 4));
  struct Job {
    int p, lo, hi;  // fill node p over pm[lo..hi)
  };
  std::vector<Job> todo;
  if (ns > 0) {
    nodes.push_back({});
    todo.push_back({0, 0, ns});
  }
  while (!todo.empty()) {
    const Job r = todo.back();
    todo.pop_back();
    Node nd;
    nd.xlo = nd.ylo = inf;
    nd.xhi = nd.yhi = -inf;
    nd.mint = std::numeric_limits<int32_t>::max();
    for (int i = r.lo; i < r.hi; ++i) {
      const int s = pm[i];
      nd.xlo = std::min(nd.xlo, gx[s]), nd.xhi = std::max(nd.xhi, gx[s]);
      nd.ylo = std::min(nd.ylo, gy[s]), nd.yhi = std::max(nd.yhi, gy[s]);
      nd.mint = std::min(nd.mint, fin[gb[s]].t);
    }
    nd.lo = r.lo, nd.hi = r.hi, nd.kid = -1;
    if (r.hi - r.lo > leafsz) {
      const int mid = r.lo + (r.hi - r.lo) / 2;
      // Split the wider side at its median (the extent in 64 bits cannot overflow).
      const bool byx = double(nd.xhi) - nd.xlo >= double(nd.yhi) - nd.ylo;
      std::nth_element(pm.begin() + r.lo, pm.begin() + mid, pm.begin() + r.hi,
                       [&](int32_t a, int32_t b) { return byx ? gx[a] < gx[b] : gy[a] < gy[b]; });
      nd.kid = int32_t(nodes.size());
      nodes.push_back({});
      nodes.push_back({});
      todo.push_back({nd.kid, r.lo, mid});
      todo.push_back({nd.kid + 1, mid, r.hi});
    }
    nodes[r.p] = nd;
  }
  // Store the sites and their samples in tree order.
  sx.resize(ns), sy.resize(ns), sbeg.resize(ns + 1);
  smp.reserve(fin.size());
  for (int i = 0; i < ns; ++i) {
    const int s = pm[i];
    sx[i] = gx[s], sy[i] = gy[s];
    sbeg[i] = int32_t(smp.size());
    for (int32_t q = gb[s]; q < gb[s + 1]; ++q) smp.push_back(fin[q].t);
  }
  sbeg[ns] = int32_t(smp.size());
  inf0 = int32_t(smp.size());
  smp.insert(smp.end(), inft.begin(), inft.end());
  pos.resize(size_t(n));
  for (size_t q = 0; q < smp.size(); ++q) pos[smp[q] - 1] = int32_t(q);
}

void Index::scan(float x, float y, int kk, Nb* out, std::vector<Nb>& all) const {
  all.resize(size_t(n_));
  for (int k = 0; k < n_; ++k) all[k] = {dst(x, y, ae_[k], an_[k]), k + 1, pos[k]};
  if (kk < n_) std::nth_element(all.begin(), all.begin() + kk, all.end(), Before());
  std::sort(all.begin(), all.begin() + kk, Before());
  std::copy(all.begin(), all.begin() + kk, out);
}

void Index::nearest(int32_t t, int kk, Nb* out, std::vector<Nb>& heap) const {
  const float x = ae_[t - 1], y = an_[t - 1];
  // When a large part of all samples is wanted the tree saves nothing.
  if (int64_t(kk) * 8 >= n_) return scan(x, y, kk, out, heap);
  heap.clear();
  Best best{heap, size_t(kk)};
  // Depth-first, the nearer child first; each entry carries its box's lower bound.
  struct Ent {
    int32_t nd;
    float lb;
  };
  std::array<Ent, 128> stk;  // holds at most the tree's depth + 1 entries (about 2 log2 n)
  int sp = 0;
  if (!nodes.empty()) {
    const Node& r = nodes[0];
    stk[sp++] = {0, boxlb(x, y, r.xlo, r.xhi, r.ylo, r.yhi)};
  }
  while (sp > 0) {
    const Ent e = stk[--sp];
    const Node& nd = nodes[e.nd];
    // No sample of the node can rank before (lb, mint), so the node is done when that
    // does not rank before the present last neighbour.
    if (best.full() && !before(Nb{e.lb, nd.mint, 0}, best.top())) continue;
    if (nd.kid < 0) {
      for (int s = nd.lo; s < nd.hi; ++s) {
        const float d = dst(x, y, sx[s], sy[s]);
        // The samples of a site come in ascending order: after the first refusal the
        // rest are refused too.
        for (int32_t q = sbeg[s]; q < sbeg[s + 1]; ++q)
          if (!best.offer(Nb{d, smp[q], q})) break;
      }
      continue;
    }
    const Node& a = nodes[nd.kid];
    const Node& b = nodes[nd.kid + 1];
    Ent ea{nd.kid, boxlb(x, y, a.xlo, a.xhi, a.ylo, a.yhi)};
    Ent eb{nd.kid + 1, boxlb(x, y, b.xlo, b.xhi, b.ylo, b.yhi)};
    if (before(Nb{ea.lb, a.mint, 0}, Nb{eb.lb, b.mint, 0})) std::swap(ea, eb);
    stk[sp++] = ea;  // the farther one, visited second
    stk[sp++] = eb;
  }
  // Samples with an infinite coordinate are at an infinite distance from this one.
  for (size_t i = 0; i < inft.size(); ++i)
    if (!best.offer(Nb{inf, inft[i], inf0 + int32_t(i)})) break;
  std::sort_heap(heap.begin(), heap.end(), Before());
  std::copy(heap.begin(), heap.end(), out);
}

void litrow(const Index& ix, float x, float y, int kk, int32_t* out, float* dist, int32_t* index) {
  const int n = ix.n();
  for (int k = 1; k <= n; ++k) {
    dist[k - 1] = dst(x, y, ix.east(k), ix.north(k));
    index[k - 1] = k;
  }
  tk::heap::sort2(dist, index, n);
  std::copy(index, index + kk, out);
}

}  // namespace distances
