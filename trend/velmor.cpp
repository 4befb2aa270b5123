// Local frequency rescaling: the exponent of one neighbourhood, its ranking and its lines.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "trend/calc.h"
#include "toolkit/csvout.h"
#include "toolkit/sorts.h"

namespace trend {

namespace {

bool same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Groups the q values of the active species into distinct values (ua, uq).
void distinct(VelWork& wk) {
  size_t m = wk.act.size();
  size_t want = 64;
  while (want < 2 * m) want <<= 1;
  if (wk.slot.size() < want) wk.slot.assign(want, 0), wk.stamp.assign(want, 0), wk.gen = 0;
  size_t mask = wk.slot.size() - 1;
  if (++wk.gen == 0) std::fill(wk.stamp.begin(), wk.stamp.end(), 0), wk.gen = 1;
  wk.ua.resize(m);
  wk.uq.clear();
  for (size_t a = 0; a < m; ++a) {
    float q = wk.q[wk.act[a]];
    uint32_t b = std::bit_cast<uint32_t>(q);
    size_t h = (b * 0x9e3779b1u) >> 7 & mask;
    for (;;) {
      if (wk.stamp[h] != wk.gen) {
        wk.stamp[h] = wk.gen;
        wk.slot[h] = uint32_t(wk.uq.size());
        wk.uq.push_back(q);
        break;
      }
      if (same(wk.uq[wk.slot[h]], q)) break;
      h = (h + 1) & mask;
    }
    wk.ua[a] = int32_t(wk.slot[h]);
  }
  wk.up.resize(wk.uq.size());
}

}  // namespace

Fit fitalpha(float* f, int nsp, float target, VelWork& wk) {
  wk.nonfinite = false;
  wk.q.resize(nsp), wk.uy.resize(nsp);
  wk.act.clear();
  for (int j = 0; j < nsp; ++j) {
    if (f[j] > fclip) f[j] = fclip;
    if (f[j] < fmin) f[j] = fmin;
    wk.uy[j] = 1.0f - f[j];
  }
  // q does not change from pass to pass, so it is taken once.
  flogn(wk.uy.data(), wk.q.data(), nsp);
  for (int j = 0; j < nsp; ++j) {
    wk.q[j] = -wk.q[j];
    if (wk.q[j] != 0) wk.act.push_back(j);
  }
  distinct(wk);

  // S1 and S2 at the exponent a. A species whose q is 0 has p exactly 0 while a is finite,
  // and adds nothing; otherwise every species is taken.
  auto sums = [&](float a, float& s1, float& s2) {
    s1 = 0, s2 = 0;
    if (std::isfinite(a)) {
      fexpcn(wk.uq.data(), -a, wk.up.data(), int(wk.uq.size()));  // 1 - fexp(-a q)
      for (size_t k = 0; k < wk.act.size(); ++k) {
        float p = wk.up[wk.ua[k]];
        s1 += p;
        s2 += p * p;
      }
    } else {
      wk.nonfinite = true;
      for (int j = 0; j < nsp; ++j) {
        float p = 1.0f - fexp(-a * wk.q[j]);
        s1 += p;
        s2 += p * p;
      }
    }
  };

  // A pass depends only on the exponent it starts from (and, up to pass 19, on the update
  // rule): once an exponent repeats in the passes of the second rule, the remaining passes
  // repeat too, and their outcome is read from the history.
  constexpr int rule2 = 20;
  float ha[phiits + 2], hphi[phiits + 2], hs1[phiits + 2];  // per pass: exponent, phi, S1
  const float lt = flog(1.0f - target);
  Fit r;
  float alpha = 1;
  int iter = 1;
  while (iter <= phiits) {
    if (iter > rule2) {
      int k = rule2;
      while (k < iter && !same(ha[k], alpha)) ++k;
      if (k < iter) {
        int last = repeated(k, iter, phiits);
        r.phiout = hphi[last], r.spout = hs1[last];
        alpha = ha[repeated(k, iter, phiits + 1)];
        iter = phiits + 1;
        break;
      }
    }
    float s1, s2;
    sums(alpha, s1, s2);
    float phi = s2 / s1;
    ha[iter] = alpha, hphi[iter] = phi, hs1[iter] = s1;
    float next =
        iter < rule2 ? alpha * fexp(1.86f * (flog(1.0f - phi) - lt)) : alpha * target / phi;
    if (iter == 1) r.phiin = phi, r.spin = s1;
    r.phiout = phi, r.spout = s1;
    alpha = next;
    if (std::fabs(phi - target) < phitol) break;
    ++iter;
  }
  r.alpha = alpha;
  r.iter = iter;
  return r;
}

namespace {

// The layouts of the sample stats file and the rescaled frequency file.
struct Lays {
  tk::Layout shead{
      "('Location',2X,'Loc_no ',' No_spp',' Phi_in','  Alpha','  Wgt_n2',' Phi_out',"
      "'  Spnum_in',' Spnum_out',' Iter')"};
  tk::Layout srec{"(A10,2I7,F7.3,1X,F6.2,1X,F7.2,1X,F7.3,2F10.1,I5)"};
  tk::Layout fhead{
      "('Location  ',' Species   ',' Pres','  Freq__','  Freq_1',' SD_Frq1','  Rank',"
      "'  Rank_1')"};
  tk::Layout frec{"(A10,1X,A10,1X,I4,3F8.4,1X,I5,F8.3)"};
};
const Lays& lays() {
  static const Lays l;
  return l;
}

// A line of the rescaled frequency file with the bytes of frec, its fields put in place
// directly: (A10,1X,A10,1X,I4,3F8.4,1X,I5,F8.3).
void freqline(tk::Out& o, const tk::Word& name, const tk::Word& sp, int32_t pres, float fj,
              float f1, float sd, int32_t rk, float rk1) {
  char* p = o.room(65);
  std::memcpy(p, name.c, 10), p[10] = ' ';
  std::memcpy(p + 11, sp.c, 10), p[21] = ' ';
  tk::edi(p + 22, 4, pres);
  tk::edf(p + 26, 8, 4, fj), tk::edf(p + 34, 8, 4, f1), tk::edf(p + 42, 8, 4, sd);
  p[50] = ' ';
  tk::edi(p + 51, 5, rk);
  tk::edf(p + 56, 8, 3, rk1);
  p[64] = '\n';
  o.commit(65);
  o.done();
}

// The sample's row of samples.csv, when asked for.
void csvstat(const VelCsv* csv, int nospp, const Fit& r, float acap, float wgtn2) {
  if (!csv || !csv->stats) return;
  tk::Out& o = *csv->stats;
  o.put(csv->name), o.put(','), tk::csvint(o, nospp), o.put(',');
  tk::csvreal(o, r.phiin, 3), o.put(','), tk::csvreal(o, acap, 2), o.put(',');
  tk::csvreal(o, wgtn2, 2), o.put(','), tk::csvreal(o, r.phiout, 3), o.put(',');
  tk::csvreal(o, r.spin, 1), o.put(','), tk::csvreal(o, r.spout, 1), o.put(',');
  tk::csvint(o, r.iter), o.endl();
}

// A row of frequencies.csv (species number j), when asked for.
void csvfreq(const VelCsv* csv, int j, int pres, float fj, float f1, float sd, int rk,
             float rk1) {
  if (!csv || !csv->freq) return;
  tk::Out& o = *csv->freq;
  o.put(csv->name), o.put(','), o.put((*csv->spnames)[j - 1]);
  o.put(','), tk::csvint(o, pres), o.put(','), tk::csvreal(o, fj, 4);
  o.put(','), tk::csvreal(o, f1, 4), o.put(','), tk::csvreal(o, sd, 4);
  o.put(','), tk::csvint(o, rk), o.put(','), tk::csvreal(o, rk1, 3), o.endl();
}

// The literal search for the exponent: every pass clips every frequency and rescales every
// species.
Fit fitlit(float* f, int nsp, float target) {
  Fit r;
  float alpha = 1;
  int iter = 1;
  while (iter <= phiits) {
    float s1 = 0, s2 = 0;
    for (int j = 0; j < nsp; ++j) {
      if (f[j] > fclip) f[j] = fclip;
      if (f[j] < fmin) f[j] = fmin;
      float q = -flog(1.0f - f[j]);
      float p = 1.0f - fexp(-alpha * q);
      s1 += p;
      s2 += p * p;
    }
    float phi = s2 / s1;
    r.spout = s1;
    if (iter <= 19)
      alpha = alpha * fexp(1.86f * (flog(1.0f - phi) - flog(1.0f - target)));
    else
      alpha = alpha * target / phi;
    if (iter == 1) r.phiin = phi, r.spin = s1;
    r.phiout = phi;
    if (std::fabs(phi - target) < phitol) break;
    ++iter;
  }
  r.alpha = alpha, r.iter = iter;
  return r;
}

}  // namespace

Fit velmorlit(int i, int nospp, const int32_t* pres, float* f, int nsp, float* resc,
              int32_t* rank, const tk::Word& name, const tk::Dict& spdict, float target,
              float wgtn2, tk::Out& stats, tk::Out& freq, const VelCsv* csv) {
  const Lays& l = lays();
  Fit r = fitlit(f, nsp, target);
  float alpha = r.alpha;
  if (i == 1) tk::put(stats, l.shead, {});
  float acap = alpha > 999.99f ? 999.99f : alpha;
  tk::put(stats, l.srec, {name, i, nospp, r.phiin, acap, wgtn2, r.phiout, r.spin, r.spout, r.iter});
  csvstat(csv, nospp, r, acap, wgtn2);
  for (int j = 1; j <= nsp; ++j) resc[j - 1] = float(j) * 1e-12f - f[j - 1], rank[j - 1] = j;
  tk::sort2(resc, rank, nsp);
  for (int k = 1; k <= nsp; ++k) {
    int j = rank[k - 1];
    float fj = f[j - 1];
    float f1 = rescal(fj, alpha);
    float s = fsqrt(fj * (1.0f - fj) / wgtn2);
    float fhi = fj + s;
    float rhi = 1.0f - fhi < 1e-12f ? 1.0f : rescal(fhi, alpha);
    float rlo = rescal(fj - s, alpha);
    float sd = (rhi - rlo) / 2.0f;
    if (k == 1 && i == 1) tk::put(freq, l.fhead, {});
    resc[j - 1] = f1;
    if (fj > 0.00005f) {
      tk::put(freq, l.frec,
              {name, spdict.at(j), pres[j - 1], fj, f1, sd, k, float(k) / r.spout});
      csvfreq(csv, j, pres[j - 1], fj, f1, sd, k, float(k) / r.spout);
    }
  }
  return r;
}

Fit velmor(int i, int nospp, const uint8_t* pres, float* f, int nsp, float* resc, int32_t* rank,
           const tk::Word& name, const tk::Dict& spdict, float target, float wgtn2, tk::Out& stats,
           tk::Out& freq, VelWork& wk, const VelCsv* csv) {
  const Lays& l = lays();
  const tk::Layout &shead = l.shead, &srec = l.srec, &fhead = l.fhead;

  Fit r = fitalpha(f, nsp, target, wk);
  float alpha = r.alpha;

  if (i == 1) tk::put(stats, shead, {});
  float acap = alpha > 999.99f ? 999.99f : alpha;
  tk::put(stats, srec, {name, i, nospp, r.phiin, acap, wgtn2, r.phiout, r.spin, r.spout, r.iter});
  csvstat(csv, nospp, r, acap, wgtn2);

  // Rank by decreasing frequency; the small j term and sort2 put lower species first.
  for (int j = 0; j < nsp; ++j) resc[j] = float(j + 1) * 1e-12f - f[j], rank[j] = j + 1;
  tk::sort2(resc, rank, nsp);
  // Every species clipped up to fmin has the same rescaled frequency.
  const float rmin = rescal(fmin, alpha);
  for (int k = 0; k < nsp; ++k) {
    int j = rank[k];
    float fj = f[j - 1];
    float f1 = same(fj, fmin) ? rmin : rescal(fj, alpha);
    if (k == 0 && i == 1) tk::put(freq, fhead, {});
    resc[j - 1] = f1;
    if (fj > 0.00005f) {
      float s = fsqrt(fj * (1.0f - fj) / wgtn2);
      float fhi = fj + s;
      float rhi = 1.0f - fhi < 1e-12f ? 1.0f : rescal(fhi, alpha);
      float rlo = rescal(fj - s, alpha);
      float sd = (rhi - rlo) / 2.0f;
      int rk = k + 1;
      float rk1 = float(rk) / r.spout;
      freqline(freq, name, spdict.at(j), int32_t(pres[j - 1]), fj, f1, sd, rk, rk1);
      csvfreq(csv, j, pres[j - 1], fj, f1, sd, rk, rk1);
    }
  }
  return r;
}

namespace {

// wk.rr[k] = rescal(wk.rx[k], alpha) for every k, the same bits, the logarithms and the
// exponentials several at a time.
void rescaln(float alpha, VelWork& wk) {
  const size_t n = wk.rx.size();
  wk.rt.resize(n), wk.rr.resize(n);
  for (size_t k = 0; k < n; ++k) wk.rt[k] = 1.0f - wk.rx[k];
  flogn(wk.rt.data(), wk.rr.data(), int(n));
  for (size_t k = 0; k < n; ++k) wk.rt[k] = alpha * wk.rr[k];
  fexpn(wk.rt.data(), wk.rr.data(), int(n));
  for (size_t k = 0; k < n; ++k) wk.rr[k] = 1.0f - wk.rr[k];
}

}  // namespace

bool velsparse(int i, int nospp, const uint8_t* pres, const int32_t* js, float* f, int n, int nsp,
               const float* kz, float* resc, const tk::Word& name, const tk::Dict& spdict,
               float target, float wgtn2, float blim, const float* bfac, tk::Out& stats,
               tk::Out& freq, VelWork& wk, const VelCsv* csv, Fit& r,
               std::vector<int32_t>& bsp, float& btot, bool freqlines) {
  const Lays& l = lays();
  for (int a = 0; a < n; ++a)
    if (std::isnan(f[a])) return false;
  r = fitalpha(f, n, target, wk);
  const float alpha = r.alpha;
  if (wk.nonfinite || !std::isfinite(alpha) || !std::isfinite(r.spout) || !(r.spout > 0))
    return false;

  // The listed species in ranking order: key (j x 1e-12 - f) ascending, then species number,
  // sorted as one number each: the key's bits made to order as the key (it is finite, as
  // the frequencies are clipped numbers, and a zero key is +0), then the place.
  wk.key.resize(size_t(n)), wk.ord.resize(size_t(n)), wk.pk.resize(size_t(n));
  for (int a = 0; a < n; ++a) {
    const float k = float(js[a]) * 1e-12f - f[a];
    wk.key[size_t(a)] = k;
    uint32_t b = std::bit_cast<uint32_t>(k + 0.0f);
    b ^= b >> 31 ? 0xffffffffu : 0x80000000u;
    wk.pk[size_t(a)] = uint64_t(b) << 32 | uint32_t(a);
  }
  // Only the first places are read: those of the species with a line (frequency above
  // 0.00005) and of the benchmarks. Those are put in order and the rest only behind them,
  // unless a species with a line would fall among the rest: then all are put in order.
  {
    int lined = 0, nb = 0;  // listed species with a line; benchmark ranks
    if (freqlines)
      for (int a = 0; a < n; ++a) lined += f[a] > 0.00005f;
    for (int k = 1; k <= nsp && (float(k) / r.spout < blim || k == 1); ++k) nb = k;
    const int m = std::min(n, std::max(lined, nb));
    auto mid = wk.pk.begin() + m;
    if (m < n) {
      std::nth_element(wk.pk.begin(), mid, wk.pk.end());
      int in = 0;
      for (auto o = wk.pk.begin(); o < mid; ++o) in += f[uint32_t(*o)] > 0.00005f;
      if (freqlines && in < lined) mid = wk.pk.end();
    }
    std::sort(wk.pk.begin(), mid);
    for (int a = 0; a < n; ++a) wk.ord[size_t(a)] = int32_t(uint32_t(wk.pk[size_t(a)]));
  }
  // The rank of a listed species: its place among the listed ones plus the unlisted species
  // (frequency 0, keys ascending with the species number) that come before it.
  auto rankof = [&](int p) {
    int a = wk.ord[size_t(p)];
    float ka = wk.key[size_t(a)];
    int ja = js[a];
    int lo = 0, hi = nsp;  // species numbers 1..lo come before, lo + 1.. do not
    while (lo < hi) {
      int mid = (lo + hi) / 2;  // species mid + 1
      float kzm = kz[mid];
      if (kzm < ka || (kzm == ka && mid + 1 < ja)) lo = mid + 1;
      else hi = mid;
    }
    int listedbefore = int(std::lower_bound(js, js + n, lo + 1) - js);
    return p + 1 + (lo - listedbefore);
  };

  if (i == 1) tk::put(stats, l.shead, {});
  float acap = alpha > 999.99f ? 999.99f : alpha;
  tk::put(stats, l.srec, {name, i, nospp, r.phiin, acap, wgtn2, r.phiout, r.spin, r.spout, r.iter});
  csvstat(csv, nospp, r, acap, wgtn2);
  if (i == 1 && nsp > 0) tk::put(freq, l.fhead, {});
  const float rmin = rescal(fmin, alpha);
  // Every rescaling the lines take, at once: each listed frequency and, for a species with
  // a line, its frequency plus and minus s.
  wk.rx.clear();
  for (int p = 0; p < n; ++p) {
    const float fj = f[wk.ord[size_t(p)]];
    wk.rx.push_back(fj);
    if (fj > 0.00005f && freqlines) {
      const float s = fsqrt(fj * (1.0f - fj) / wgtn2);
      wk.rx.push_back(fj + s), wk.rx.push_back(fj - s);
    }
  }
  rescaln(alpha, wk);
  const float* rr = wk.rr.data();  // the rescalings, in the order of rx
  for (int p = 0; p < n; ++p) {
    int a = wk.ord[size_t(p)];
    float fj = f[a];
    float f1 = same(fj, fmin) ? rmin : *rr;
    ++rr;
    resc[a] = f1;
    if (fj > 0.00005f && freqlines) {
      int j = js[a];
      const float fhi = wk.rx[size_t(rr - wk.rr.data())];
      float rhi = 1.0f - fhi < 1e-12f ? 1.0f : rr[0];
      float rlo = rr[1];
      rr += 2;
      float sd = (rhi - rlo) / 2.0f;
      int rk = rankof(p);
      float rk1 = float(rk) / r.spout;
      freqline(freq, name, spdict.at(j), int32_t(pres[j - 1]), fj, f1, sd, rk, rk1);
      csvfreq(csv, j, pres[j - 1], fj, f1, sd, rk, rk1);
    }
  }

  // Benchmarks: the first ranks while n / spout is below the limit (and rank 1), taken from
  // the listed species and the unlisted ones merged in ranking order.
  bsp.clear();
  float bt = 1e-7f;
  int p = 0, jz = 1, ln = 0;  // next listed place; next species number; listed below jz
  for (int k = 1; k <= nsp; ++k) {
    float x = float(k) / r.spout;
    if (!(x < blim || k == 1)) break;
    while (jz <= nsp && ln < n && js[ln] == jz) ++jz, ++ln;  // skip listed species
    int take;
    if (p < n && (jz > nsp || wk.key[size_t(wk.ord[size_t(p)])] < kz[jz - 1] ||
                  (wk.key[size_t(wk.ord[size_t(p)])] == kz[jz - 1] && js[wk.ord[size_t(p)]] < jz)))
      take = js[wk.ord[size_t(p++)]];
    else
      take = jz++;
    bt += bfac[take - 1];
    bsp.push_back(take);
  }
  std::sort(bsp.begin(), bsp.end());
  btot = bt;
  return true;
}

float bench(int nsp, const int32_t* rank, float spout, float blim, const float* bfac, uint8_t* ib) {
  float bt = 1e-7f;
  for (int n = 1; n <= nsp; ++n) {
    int k = rank[n - 1];
    float x = float(n) / spout;
    if (x < blim || n == 1) {
      ib[k - 1] = 1;
      bt += bfac[k - 1];
    } else {
      ib[k - 1] = 0;
    }
  }
  return bt;
}

}  // namespace trend
