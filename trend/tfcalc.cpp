// Time factor estimation: the factor by which every sample's recording chance must change
// so that the expected weighted number of records meets the observed one.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "trend/calc.h"

namespace trend {

namespace {

constexpr int tfits = 100;        // passes of each loop
constexpr float tftol = 0.0005f;  // tolerance of both loops
constexpr float pcap = 0.98f;     // cap of a recording chance

bool same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

}  // namespace

Tf tfcalc(const int32_t* z, const float* s, const float* f, int n) {
  Tf r;
  float t = 1, v = 0;
  for (int pass = 1; pass <= tfits; ++pass) {
    r.est = 0, v = 0, r.spt = 0, r.cnt = 0, r.n0 = 0, r.n98 = 0;
    for (int i = 0; i < n; ++i) {
      float w = sweight(s[i]);
      float p = s[i] * f[i];
      if (p > 0) ++r.n0;
      if (p > pcap) p = pcap, ++r.n98;
      float q = -flog(1.0f - p);
      p = 1.0f - fexp(-q * t);
      r.est += w * p;
      v += w * w * p * (1.0f - p);
      r.spt += w * float(z[i]);
      r.cnt += z[i];
    }
    if (std::fabs(r.spt - r.est) < tftol) break;
    t = t * r.spt / (r.est + 1e-7f);
  }
  float u = r.spt + fsqrt(v);
  float t2 = t;
  for (int pass = 1; pass <= tfits; ++pass) {
    float sum = 0;
    for (int i = 0; i < n; ++i) {
      float w = sweight(s[i]);
      float p = s[i] * f[i];
      if (p > pcap) p = pcap;
      float q = -flog(1.0f - p);
      sum += w * (1.0f - fexp(-q * t2));
    }
    if (std::fabs(u - sum) < tftol) break;
    t2 = t2 * u / (sum + 1e-7f);
  }
  r.tf = t;
  r.sd = t2 - t;
  return r;
}

// The fast path. Samples split three ways by their capped chance P:
// - inactive: 1 - P rounds to 1, so q = -0 and the sample adds exactly 0 to both sums
//   while the factor is finite (it still counts in ___spt when it has a record);
// - light: 1 - P is one of the 64 reals just below 1; their q come from a small table, and
//   once a sum has grown past the point where such a term is below half its last place the
//   whole run of light terms adds exactly nothing;
// - heavy: all others, one exponential each per pass.
// A non-finite factor takes the literal pass over all samples. A pass depends only on the
// factor it starts from, so a repeated factor ends a loop with the outcome of its remaining
// passes read from the history, and the first pass of the second loop is often a pass of
// the first.
Tf tfsparse(const int32_t* zi, int nz, const int32_t* fi, const float* fv, int nf, const float* s,
            int n, TfWork& wk) {
  constexpr int dmax = 64;
  static const auto qlight = [] {
    std::array<float, dmax + 1> q{};
    for (int d = 1; d <= dmax; ++d)
      q[d] = -flog(std::bit_cast<float>(std::bit_cast<uint32_t>(1.0f) - uint32_t(d)));
    return q;
  }();

  Tf r;
  for (int a = 0; a < nz; ++a) r.spt += sweight(s[zi[a]]);
  r.cnt = nz;

  // 1 - P for a chance p, P the capped chance.
  auto omega = [](float p) { return 1.0f - (p > pcap ? pcap : p); };
  auto isheavy = [](float om, uint32_t d) { return !(om < 1.0f && d <= uint32_t(dmax)); };
  auto classof = [](float om) { return std::bit_cast<uint32_t>(1.0f) - std::bit_cast<uint32_t>(om); };

  // The heavy and light entries in sample order, each array written in place (sized for all
  // nf entries once, then reused).
  if (wk.ls.size() < size_t(nf) + 1) {
    const size_t m = size_t(nf);
    wk.hq.resize(m), wk.hw.resize(m), wk.hw2.resize(m);
    wk.ld.resize(m), wk.lw.resize(m), wk.lw2.resize(m), wk.lh.resize(m), wk.ls.resize(m + 1);
  }
  float *hq = wk.hq.data(), *hw = wk.hw.data(), *hw2 = wk.hw2.data();
  float *lw = wk.lw.data(), *lw2 = wk.lw2.data();
  int32_t *ld = wk.ld.data(), *lh = wk.lh.data(), *ls = wk.ls.data();
  int nh = 0, nl = 0, nr = 0, n0 = 0, n98 = 0;  // heavy and light entries, light runs
  float lwmax = 0, lw2max = 0, lwmin = 1;  // largest weight, squared weight; smallest weight
  bool dseen[dmax + 1] = {};               // per light class: met yet
  int dlist[dmax], nd = 0;                 // the light classes met, nd of them
  // Runs of blocks whose entries are all heavy go by heavyrun; the entries of any other
  // block one by one below.
  for (int a = 0, end = 0; a < nf; ++a) {
    if (a == end) {
      a = heavyrun(s, fi, fv, a, nf, hq, hw, hw2, nh, n0, n98);
      if (a == nf) break;
      end = std::min(a + heavyblock, nf);
    }
    const float si = s[fi[a]], p = si * fv[a];
    n0 += p > 0, n98 += p > pcap;
    const float om = omega(p);
    if (om == 1.0f) continue;
    const float w = sweight(si);
    const uint32_t d = classof(om);
    if (!isheavy(om, d)) {
      if (nr == 0 || lh[nr - 1] != nh) lh[nr] = nh, ls[nr++] = nl;
      ld[nl] = int32_t(d), lw[nl] = w, lw2[nl] = w * w, ++nl;
      lwmax = std::fmax(lwmax, w), lw2max = std::fmax(lw2max, w * w), lwmin = std::fmin(lwmin, w);
      if (!dseen[d]) dseen[d] = true, dlist[nd++] = int(d);
    } else {
      hq[nh] = flog(om), hw[nh] = w, hw2[nh] = w * w, ++nh;  // -q, so -q x below is hq x
    }
  }
  ls[nr] = nl;
  r.n0 = n0, r.n98 = n98;
  const bool skipok = lwmin > 0;  // light terms are then never negative

  float pl[dmax + 1];  // p of each light class at the current factor
  // The smallest sum past which a term of at most c adds nothing (c >= 0): 2^(E + 25) for
  // c below 2^(E + 1). 0 when c is 0.
  auto past = [](float c) {
    if (c == 0) return 0.0f;
    int e;
    std::frexp(c, &e);
    return std::ldexp(1.0f, e + 24);
  };

  // The sums of a pass at factor x in sample order: runs of heavy entries and the light runs
  // between them in turn, a light run skipped once it adds nothing (its p from pl); the
  // variance only with V.
  auto sums = [&]<bool V>(float x, float& est, float& var, bool skip, float te, float tv) {
    float* vp = V ? &var : nullptr;
    int h = 0;
    for (int r = 0; r < nr; ++r) {
      fexpsums(hq + h, hw + h, hw2 + h, lh[r] - h, x, est, vp);
      h = lh[r];
      if (skip && est >= te && var >= tv) continue;
      for (int l = ls[r]; l < ls[r + 1]; ++l) {
        float p = pl[ld[l]];
        est += lw[l] * p;
        if (V) var += lw2[l] * p * (1.0f - p);
      }
    }
    fexpsums(hq + h, hw + h, hw2 + h, nh - h, x, est, vp);
  };

  // One pass at factor x: the expected sum, and the variance sum when v is given.
  auto pass = [&](float x, float* v) {
    float est = 0, var = 0;
    if (!std::isfinite(x)) {
      // Every sample in turn: inactive ones (and those without a frequency) with q = -0.
      int a = 0, h = 0;
      for (int i = 0; i < n; ++i) {
        float q = -0.0f;
        const float w = sweight(s[i]), w2 = w * w;
        if (a < nf && fi[a] == i) {
          const float om = omega(s[i] * fv[a++]);
          if (om != 1.0f) {
            const uint32_t d = classof(om);
            q = isheavy(om, d) ? -hq[h++] : qlight[d];
          }
        }
        float p = 1.0f - fexp(-q * x);
        est += w * p;
        var += w2 * p * (1.0f - p);
      }
      if (v) *v = var;
      return est;
    }
    float pmax = 0;
    for (int k = 0; k < nd; ++k) {
      int d = dlist[k];
      pl[d] = 1.0f - fexp(-qlight[d] * x);
      pmax = std::fmax(pmax, pl[d]);
    }
    const bool skip = skipok && x >= 0;
    const float te = skip ? past(lwmax * pmax) : 0.0f;
    const float tv = skip && v ? past(lw2max * pmax) : 0.0f;
    if (v)
      sums.template operator()<true>(x, est, var, skip, te, tv);
    else
      sums.template operator()<false>(x, est, var, skip, te, tv);
    if (v) *v = var;
    return est;
  };

  float ht[tfits + 2], hest[tfits + 2], hv[tfits + 2];  // per pass: factor, ___est, variance
  float t = 1, v = 0;
  int na = 0;  // passes in the history
  for (int p = 1; p <= tfits; ++p) {
    int k = 1;
    while (k < p && !same(ht[k], t)) ++k;
    if (k < p) {
      int last = repeated(k, p, tfits);
      r.est = hest[last], v = hv[last];
      t = ht[repeated(k, p, tfits + 1)];
      break;
    }
    r.est = pass(t, &v);
    ht[p] = t, hest[p] = r.est, hv[p] = v, na = p;
    if (std::fabs(r.spt - r.est) < tftol) break;
    t = t * r.spt / (r.est + 1e-7f);
  }

  float u = r.spt + fsqrt(v);
  float t2 = t, hx[tfits + 2];  // hx: the factor of each pass of the second loop
  for (int p = 1; p <= tfits; ++p) {
    int k = 1;
    while (k < p && !same(hx[k], t2)) ++k;
    if (k < p) {
      t2 = hx[repeated(k, p, tfits + 1)];
      break;
    }
    int a = 1;
    while (a <= na && !same(ht[a], t2)) ++a;
    float sum = a <= na ? hest[a] : pass(t2, nullptr);
    hx[p] = t2;
    if (std::fabs(u - sum) < tftol) break;
    t2 = t2 * u / (sum + 1e-7f);
  }
  r.tf = t;
  r.sd = t2 - t;
  return r;
}

}  // namespace trend
