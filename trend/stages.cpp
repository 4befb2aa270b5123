// The computing stages of a trend run: neighbourhood frequencies, rescaling and benchmarks,
// sampling effort, time factors with the trend file, and the percentile summary.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "trend/calc.h"
#include "toolkit/csvout.h"
#include "toolkit/literal.h"
#include "toolkit/parallel.h"
#include "toolkit/platform.h"
#include "toolkit/progress.h"
#include "toolkit/sorts.h"
#include "toolkit/tokenise.h"
#include "trend/trend.h"

namespace trend {

namespace {

// The benchmark factors: 0.001 for the species of the exclusion list, 1 for the others.
void factors(const Input& d, const Settings& st, Tables& tb) {
  tb.bfac.assign(tb.nsp, 1.0f);
  for (const tk::Word& x : st.excl) {
    int j = tk::binfnd(d.spdict, x);
    if (j > 0) tb.bfac[j - 1] = 0.001f;
  }
}

// The literal twin of freqs: the records sorted as text, every word looked up by bisection,
// the presence table, and every weight record spread over every species.
void freqslit(tk::Out& con, Input& d, const Settings& st, Tables& tb) {
  tk::putf(con, {"Sorting main data ..."});
  tk::sort30(d.ddrec.data(), d.nobs);
  const int nsa = tb.nsa = d.sa.n, nsp = tb.nsp = d.spdict.n;
  tb.ntp = d.tpdict.n;

  tb.wsum.assign(nsa, 0), tb.wsumsq.assign(nsa, 0);
  std::vector<int32_t> nnbr(nsa, 0);  // per sample: weight records naming it the neighbour
  for (int l = 0; l < d.nwt; ++l) {
    const tk::Rec& r = d.wneigh[l];
    int n = tk::binfnd(d.sa, r.part(0)), k = tk::binfnd(d.sa, r.part(1));
    float w = tk::getnum(r.part(2));
    tb.wsum[k - 1] += w;
    tb.wsumsq[k - 1] += w * w;
    nnbr[n - 1] += 1;
  }

  tb.nrec.assign(nsa, 0), tb.nospp.assign(nsa, 0);
  for (int m = 0; m < d.nobs; ++m) {
    const tk::Rec& r = d.ddrec[m];
    ++tb.nrec[tk::binfnd(d.sa, r.part(0)) - 1];
    if (m == 0 || !(r.part(0) == d.ddrec[m - 1].part(0)) || !(r.part(1) == d.ddrec[m - 1].part(1)))
      ++tb.nospp[tk::binfnd(d.sa, r.part(0)) - 1];
  }

  tb.idata.assign(size_t(nsa) * nsp, 0);
  tb.ffij.assign(size_t(nsa) * nsp, 0.0f);
  std::vector<int32_t> ipres(nsp);  // presence at the sample being spread
  int ob = 0, wb = 0;               // cursors over the observation and weight records
  for (int i = 1; i <= nsa; ++i) {
    if (i % 100 == 0) tk::putf(con, {"frequencies ", d.sa.at(i), i});
    int32_t* id = tb.idata.data() + size_t(i - 1) * nsp;
    for (int j = 0; j < nsp; ++j) ipres[j] = 0, id[j] = 0;
    for (int q = 0; q < tb.nrec[i - 1]; ++q, ++ob) {
      int j = tk::binfnd(d.spdict, d.ddrec[ob].part(1));
      ipres[j - 1] = 1, id[j - 1] = 1;
    }
    for (int q = 0; q < nnbr[i - 1]; ++q, ++wb) {
      const tk::Rec& r = d.wneigh[wb];
      int k = tk::binfnd(d.sa, r.part(1));
      float w = tk::getnum(r.part(2));
      float* row = tb.ffij.data() + size_t(k - 1) * nsp;
      for (int j = 0; j < nsp; ++j) row[j] += float(ipres[j]) * w / (tb.wsum[k - 1] + 1e-10f);
    }
  }
  factors(d, st, tb);
}

}  // namespace

void freqs(tk::Out& con, Input& d, const Settings& st, Tables& tb) {
  if (tk::literal) return freqslit(con, d, st, tb);
  tk::trimheap();  // what loading freed, before the rows
  tk::putf(con, {"Sorting main data ..."});
  tk::radix(d.ddijt);
  const int nsa = tb.nsa = d.sa.n, nsp = tb.nsp = d.spdict.n;
  tb.ntp = d.tpdict.n;

  // Weight records as numbers, in their sorted order (grouped by neighbour).
  const int nwt = d.nwt;
  std::vector<int32_t> wn = std::move(d.wn), wk = std::move(d.wk);
  std::vector<float> ww = std::move(d.ww);
  tb.wsum.assign(nsa, 0), tb.wsumsq.assign(nsa, 0);
  for (int l = 0; l < nwt; ++l) {
    float w = ww[size_t(l)];
    tb.wsum[wk[size_t(l)] - 1] += w;
    tb.wsumsq[wk[size_t(l)] - 1] += w * w;
  }

  // Records, distinct species and presence of every sample.
  tb.nrec.assign(nsa, 0), tb.nospp.assign(nsa, 0);
  tb.presoff.assign(nsa + 1, 0);
  tb.presj.clear();
  {
    uint64_t prev = 0;
    for (size_t m = 0; m < d.ddijt.size(); ++m) {
      uint64_t x = d.ddijt[m] / uint64_t(d.tpdict.n);  // sample and species
      int i = int(x / uint64_t(nsp)) + 1, j = int(x % uint64_t(nsp)) + 1;
      ++tb.nrec[i - 1];
      if (m == 0 || x != prev) ++tb.nospp[i - 1], tb.presj.push_back(j), ++tb.presoff[i];
      prev = x;
    }
    for (int i = 0; i < nsa; ++i) tb.presoff[i + 1] += tb.presoff[i];
  }
  // The records are not read again until the sampling effort: held packed meanwhile.
  d.ddpack = tk::packsorted(d.ddijt), d.ddijt = {};

  // Every sample's presence is spread to the samples whose neighbourhood holds it, in the
  // order of the records (grouped by neighbour). A term of an absent species is
  // 0 x w / (wsum + 1e-10); while that is a zero it changes no sum and is left out, and the
  // row keeps only the species whose sum is not 0. Otherwise (a weight or a sum that is not
  // finite) every species takes its term and the row holds every species.
  // The weight records by sample, in their order within it: each part of the rows below
  // reads one run of them and gives it back once its rows are made.
  std::vector<int64_t> woff(size_t(nsa) + 1, 0);  // sample k's are [woff[k - 1], woff[k])
  for (int l = 0; l < nwt; ++l) ++woff[size_t(wk[l])];
  for (int k = 1; k <= nsa; ++k) woff[size_t(k)] += woff[size_t(k - 1)];
  std::vector<int32_t> kn(static_cast<size_t>(nwt));  // by sample: the neighbour
  std::vector<float> kw(static_cast<size_t>(nwt));    // and the weight
  {
    std::vector<int64_t> put(woff.begin(), woff.end() - 1);
    for (int l = 0; l < nwt; ++l) {
      const size_t q = size_t(put[size_t(wk[l] - 1)]++);
      kn[q] = wn[size_t(l)], kw[q] = ww[size_t(l)];
    }
  }
  wn = {}, wk = {}, ww = {};
  const int nw = tk::workers();
  const int parts = std::max(1, std::min(nsa, 8 * nw));
  struct Part {
    std::vector<int64_t> len;  // per sample of the part: its row length
    SpeciesList j;
    std::vector<float> v;
    std::vector<uint8_t> full;
  };
  std::vector<Part> part(static_cast<size_t>(parts));
  for (Part& pt : part) pt.j.wide = nsp > 65535;
  std::atomic<int> kdone{0};  // samples whose row is made
  tk::parfor(parts, 1, nw, [&](int b, int, int wid) {
    int k0 = int(int64_t(nsa) * b / parts) + 1, k1 = int(int64_t(nsa) * (b + 1) / parts) + 1;
    Part& pt = part[size_t(b)];
    std::vector<float> acc(static_cast<size_t>(nsp), 0.0f);
    std::vector<uint8_t> seen(size_t(nsp), 0), pres;
    std::vector<int32_t> touched;
    for (int k = k0; k < k1; ++k) {
      float den = tb.wsum[k - 1] + 1e-10f;
      bool full = false;
      for (int64_t q = woff[size_t(k - 1)]; q < woff[size_t(k)] && !full; ++q) {
        full = !(0.0f * kw[size_t(q)] / den == 0);
      }
      touched.clear();
      if (full) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int64_t q = woff[size_t(k - 1)]; q < woff[size_t(k)]; ++q) {
          int i = kn[size_t(q)];
          float w = kw[size_t(q)], t = w / den, z = 0.0f * w / den;
          const int32_t* p0 = tb.presj.data() + tb.presoff[i - 1];
          const int32_t* p1 = tb.presj.data() + tb.presoff[i];
          if (z == 0) {
            for (const int32_t* p = p0; p < p1; ++p) acc[size_t(*p - 1)] += t;
          } else {
            pres.assign(size_t(nsp), 0);
            for (const int32_t* p = p0; p < p1; ++p) pres[size_t(*p - 1)] = 1;
            for (int j = 0; j < nsp; ++j) acc[size_t(j)] += pres[size_t(j)] ? t : z;
          }
        }
        for (int j = 0; j < nsp; ++j) pt.j.push(j + 1), pt.v.push_back(acc[size_t(j)]);
        pt.len.push_back(nsp);
        std::fill(acc.begin(), acc.end(), 0.0f);
      } else {
        for (int64_t q = woff[size_t(k - 1)]; q < woff[size_t(k)]; ++q) {
          int i = kn[size_t(q)];
          float t = kw[size_t(q)] / den;
          const int32_t* p0 = tb.presj.data() + tb.presoff[i - 1];
          const int32_t* p1 = tb.presj.data() + tb.presoff[i];
          for (const int32_t* p = p0; p < p1; ++p) {
            size_t j = size_t(*p - 1);
            if (!seen[j]) seen[j] = 1, touched.push_back(*p);
            acc[j] += t;
          }
        }
        // The species met, ascending: read off the marks where they are many, else sorted.
        int64_t n0 = int64_t(pt.j.size());
        auto take = [&](int32_t j) {
          float v = acc[size_t(j - 1)];
          if (v != 0) pt.j.push(j), pt.v.push_back(v);
          acc[size_t(j - 1)] = 0.0f, seen[size_t(j - 1)] = 0;
        };
        if (touched.size() * 32 > size_t(nsp)) {
          for (int j = 0; j < nsp; ++j)
            if (seen[size_t(j)]) take(j + 1);
        } else {
          std::sort(touched.begin(), touched.end());
          for (int32_t j : touched) take(j);
        }
        pt.len.push_back(int64_t(pt.j.size()) - n0);
      }
      pt.full.push_back(full);
      int sofar = ++kdone;
      if (wid == 0 && (k & 255) == 0) tk::tick(sofar, nsa);
    }
    const size_t q0 = size_t(woff[size_t(k0 - 1)]), q1 = size_t(woff[size_t(k1 - 1)]);
    tk::release(kn.data() + q0, (q1 - q0) * sizeof(int32_t));
    tk::release(kw.data() + q0, (q1 - q0) * sizeof(float));
  });
  kn = {}, kw = {};
  tb.roff.assign(size_t(nsa) + 1, 0);
  tb.rfull.clear();
  {
    size_t total = 0;
    for (const Part& pt : part) total += pt.j.size();
    tb.rj.clear(), tb.rv.clear();
    tb.rj.wide = nsp > 65535;
    tb.rj.reserve(total), tb.rv.reserve(total);
    int k = 0;
    // The parts are moved in, so that the rows are not held twice.
    for (Part& pt : part) {
      tb.rj.append(std::move(pt.j));
      moveappend(tb.rv, pt.v);
      for (size_t x = 0; x < pt.len.size(); ++x, ++k)
        tb.roff[size_t(k) + 1] = tb.roff[size_t(k)] + pt.len[x];
      tb.rfull.insert(tb.rfull.end(), pt.full.begin(), pt.full.end());
      pt = Part{};
    }
  }
  tk::trimheap();  // the parts' early, smaller buffers
  for (int i = 100; i <= nsa; i += 100) tk::putf(con, {"frequencies ", d.sa.at(i), i});
  factors(d, st, tb);
}

namespace {

// The literal twin of rescaling: velmor's literal twin for every sample in turn, then its
// benchmark species.
void rescalinglit(tk::Out& con, const Input& d, const Settings& st, Tables& tb, Files& fl) {
  const int nsa = tb.nsa, nsp = tb.nsp;
  tb.inphi.assign(nsa, 0), tb.btot.assign(nsa, 0);
  tb.ibench.assign(size_t(nsa) * nsp, 0);
  std::vector<float> f(nsp), resc(nsp);  // the frequency copy; the rescaled frequencies
  std::vector<int32_t> pres(nsp), rank(nsp);
  const Csv* csv = fl.csv;
  std::vector<std::string> spnames;  // as CSV fields
  if (csv)
    for (int j = 1; j <= nsp; ++j) spnames.push_back(tk::csvfield(csv->name(d.spdict.at(j))));
  std::string sname;
  for (int i = 1; i <= nsa; ++i) {
    VelCsv vc;
    if (csv)
      sname = tk::csvfield(csv->name(d.sa.at(i))), vc.name = sname, vc.spnames = &spnames,
      vc.stats = csv->samples, vc.freq = csv->freq;
    if (i % 100 == 0) tk::putf(con, {"rescaling ", d.sa.at(i), i});
    float* row = tb.ffij.data() + size_t(i - 1) * nsp;
    const int32_t* id = tb.idata.data() + size_t(i - 1) * nsp;
    std::copy(row, row + nsp, f.begin());
    std::copy(id, id + nsp, pres.begin());
    float wgtn2 = tb.wsum[i - 1] * tb.wsum[i - 1] / (tb.wsumsq[i - 1] + 1e-12f);
    Fit r = velmorlit(i, tb.nospp[i - 1], pres.data(), f.data(), nsp, resc.data(), rank.data(),
                      d.sa.at(i), d.spdict, st.phi, wgtn2, fl.stats, fl.freq, csv ? &vc : nullptr);
    tb.inphi[i - 1] = r.phiin;
    float bt = 1e-7f;
    uint8_t* ib = tb.ibench.data() + size_t(i - 1) * nsp;
    for (int n = 1; n <= nsp; ++n) {
      if (row[n - 1] != 0) row[n - 1] = resc[n - 1];
      int k = rank[n - 1];
      float x = float(n) / r.spout;
      if (x < st.blim || n == 1) {
        ib[k - 1] = 1;
        bt += tb.bfac[k - 1];
      } else {
        ib[k - 1] = 0;
      }
    }
    tb.btot[i - 1] = bt;
  }
}

}  // namespace

void rescaling(tk::Out& con, const Input& d, const Settings& st, Tables& tb, Files& fl) {
  if (tk::literal) return rescalinglit(con, d, st, tb, fl);
  const int nsa = tb.nsa, nsp = tb.nsp;
  tb.inphi.assign(nsa, 0), tb.btot.assign(nsa, 0);
  tb.boff.assign(size_t(nsa) + 1, 0);
  tb.bj.clear();
  // The ranking key of a species of frequency 0; the sparse rows need it strictly ascending.
  std::vector<float> kz(static_cast<size_t>(nsp));
  bool kzup = true;
  for (int j = 1; j <= nsp; ++j) {
    kz[size_t(j - 1)] = float(j) * 1e-12f - fmin;
    if (j > 1 && !(kz[size_t(j - 1)] > kz[size_t(j - 2)])) kzup = false;
  }
  kzup = kzup && -flog(1.0f - fmin) == 0;  // and the frequency 0 adds nothing to the sums
  const int nw = tk::workers();
  struct Work {
    VelWork vw;
    std::vector<float> f, resc, fa, ra;
    std::vector<int32_t> rank, js;  // js: the row's species numbers
    std::vector<uint8_t> pres, ib;
    std::string sbuf, fbuf, csbuf, cfbuf, sname;  // sname: the sample's name as a CSV field
    tk::Out sout{&sbuf}, fout{&fbuf}, csout{&csbuf}, cfout{&cfbuf};
  };
  std::vector<Work> work(nw);
  for (Work& w : work) w.pres.assign(nsp, 0);

  // Full names for the CSV rows, when a run asks for them.
  const Csv* csv = fl.csv;
  std::vector<std::string> spnames;  // as CSV fields
  if (csv)
    for (int j = 1; j <= nsp; ++j) spnames.push_back(tk::csvfield(csv->name(d.spdict.at(j))));

  // The rescaled frequency lines are made only where somebody reads them.
  const bool freqlines = !fl.freq.discarding() || (csv && csv->freq);

  // Samples are rescaled in batches in parallel; the lines of each batch are written in
  // order by a writer thread while the workers rescale the next batch.
  const int batch = 64 * nw;
  struct Batch {
    std::vector<std::string> stxt, ftxt, cstxt, cftxt;  // per sample: its lines of each file
    std::vector<std::vector<int32_t>> bsp;               // per sample: its benchmark species
  };
  Batch bufs[2];
  for (Batch& bu : bufs) {
    bu.stxt.resize(batch), bu.ftxt.resize(batch), bu.bsp.resize(batch);
    if (csv) bu.cstxt.resize(batch), bu.cftxt.resize(batch);
  }
  // Writes the nb samples of bu from sample base + 1 on, in order.
  auto write = [&](Batch& bu, int base, int nb) {
    for (int x = 0; x < nb; ++x) {
      int i = base + x + 1;
      if (i % 100 == 0) tk::putf(con, {"rescaling ", d.sa.at(i), i});
      fl.stats.put(bu.stxt[x]);
      fl.freq.put(bu.ftxt[x]);
      bu.stxt[x].clear(), bu.ftxt[x].clear();
      if (csv) {
        if (csv->samples) csv->samples->put(bu.cstxt[x]);
        if (csv->freq) csv->freq->put(bu.cftxt[x]);
        bu.cstxt[x].clear(), bu.cftxt[x].clear();
      }
      tb.bj.insert(tb.bj.end(), bu.bsp[x].begin(), bu.bsp[x].end());
      tb.boff[size_t(i)] = int64_t(tb.bj.size());
    }
  };
  auto compute = [&](int q, Batch& bu) {
    const int base = q * batch, nb = std::min(batch, nsa - base);
    std::vector<std::string>& stxt = bu.stxt;
    std::vector<std::string>& ftxt = bu.ftxt;
    std::vector<std::string>& cstxt = bu.cstxt;
    std::vector<std::string>& cftxt = bu.cftxt;
    std::vector<std::vector<int32_t>>& bsp = bu.bsp;
    tk::parfor(nb, 4, nw, [&](int b, int e, int wid) {
      Work& w = work[wid];
      for (int x = b; x < e; ++x) {
        int i = base + x + 1;
        const int64_t r0 = tb.roff[i - 1], r1 = tb.roff[i];
        const int n = int(r1 - r0);
        w.js.resize(size_t(n));
        for (int a = 0; a < n; ++a) w.js[size_t(a)] = tb.rj[size_t(r0 + a)];
        const int32_t* js = w.js.data();
        float* rv = tb.rv.data() + r0;
        const int32_t* p0 = tb.presj.data() + tb.presoff[i - 1];
        const int32_t* p1 = tb.presj.data() + tb.presoff[i];
        for (const int32_t* p = p0; p < p1; ++p) w.pres[*p - 1] = 1;
        float ws = tb.wsum[i - 1];
        float wgtn2 = ws * ws / (tb.wsumsq[i - 1] + 1e-12f);
        VelCsv vc;
        if (csv) {
          w.sname = tk::csvfield(csv->name(d.sa.at(i))), vc.name = w.sname, vc.spnames = &spnames;
          vc.stats = csv->samples ? &w.csout : nullptr, vc.freq = csv->freq ? &w.cfout : nullptr;
        }
        Fit r;
        bool done = false;
        if (kzup && !tb.rfull[i - 1]) {
          w.fa.assign(rv, rv + n), w.ra.resize(size_t(n));
          float bt = 0;
          done = velsparse(i, tb.nospp[i - 1], w.pres.data(), js, w.fa.data(), n, nsp, kz.data(),
                           w.ra.data(), d.sa.at(i), d.spdict, st.phi, wgtn2, st.blim,
                           tb.bfac.data(), w.sout, w.fout, w.vw, csv ? &vc : nullptr, r, bsp[x],
                           bt, freqlines);
          if (done) {
            for (int a = 0; a < n; ++a)
              if (rv[a] != 0) rv[a] = w.ra[size_t(a)];
            tb.btot[i - 1] = bt;
          }
        }
        if (!done) {
          // velmor on the whole row.
          w.f.assign(nsp, 0.0f), w.resc.resize(nsp), w.rank.resize(nsp), w.ib.resize(nsp);
          for (int a = 0; a < n; ++a) w.f[js[a] - 1] = rv[a];
          r = velmor(i, tb.nospp[i - 1], w.pres.data(), w.f.data(), nsp, w.resc.data(),
                     w.rank.data(), d.sa.at(i), d.spdict, st.phi, wgtn2, w.sout, w.fout, w.vw,
                     csv ? &vc : nullptr);
          for (int a = 0; a < n; ++a)
            if (rv[a] != 0) rv[a] = w.resc[js[a] - 1];
          tb.btot[i - 1] = bench(nsp, w.rank.data(), r.spout, st.blim, tb.bfac.data(), w.ib.data());
          bsp[x].clear();
          for (int j = 0; j < nsp; ++j)
            if (w.ib[j]) bsp[x].push_back(j + 1);
        }
        for (const int32_t* p = p0; p < p1; ++p) w.pres[*p - 1] = 0;
        w.sout.flush(), w.fout.flush();
        stxt[x].swap(w.sbuf), w.sbuf.clear();
        ftxt[x].swap(w.fbuf), w.fbuf.clear();
        if (csv) {
          w.csout.flush(), w.cfout.flush();
          cstxt[x].swap(w.csbuf), w.csbuf.clear();
          cftxt[x].swap(w.cfbuf), w.cfbuf.clear();
        }
        tb.inphi[i - 1] = r.phiin;
      }
    });
  };
  tk::overlapped(
      (nsa + batch - 1) / batch, bufs, compute,
      [&](int q, Batch& bu) { write(bu, q * batch, std::min(batch, nsa - q * batch)); },
      [&](int q) { tk::tick(int64_t(q) * batch, nsa); });
  tk::tick(nsa, nsa);
  tb.presj = {}, tb.presoff = {};  // the later stages take presence from the records
}

void effortcsv(const Input& d, const Tables& tb, Csv& csv) {
  tk::Out& o = *csv.effort;
  std::vector<std::string_view> tp;
  for (int t = 1; t <= tb.ntp; ++t) tp.push_back(csv.name(d.tpdict.at(t)));
  for (int i = 1; i <= tb.nsa; ++i) {
    std::string_view s = csv.name(d.sa.at(i));
    for (int t = 1; t <= tb.ntp; ++t) {
      tk::csvname(o, s), o.put(','), tk::csvname(o, tp[t - 1]), o.put(',');
      tk::csvreal(o, tb.sampef[size_t(t - 1) * tb.nsa + (i - 1)], 4), o.endl();
    }
  }
}

namespace {

// The literal twin of effort: the records rotated and sorted as text, every word looked up
// by bisection.
void effortlit(tk::Out& con, Input& d, Tables& tb) {
  const int nsa = tb.nsa, nsp = tb.nsp, ntp = tb.ntp;
  for (int m = 1; m <= d.nobs; ++m) {
    tk::Rec& r = d.ddrec[m - 1];
    const tk::Word a = r.part(0), b = r.part(1), c = r.part(2);
    if (m % 20000 == 0) tk::putf(con, {"Re-ordering ", a, b, c, m});
    r = tk::rec(b, c, a);
  }
  tk::putf(con, {"Now doing second sort of reordered main data ..."});
  tk::sort30(d.ddrec.data(), d.nobs);

  tb.lendat.assign(size_t(nsp) * ntp, 0);
  tb.sampef.assign(size_t(ntp) * nsa, 1.0e-7f);
  for (int m = 1; m <= d.nobs; ++m) {
    const tk::Rec& r = d.ddrec[m - 1];
    if (m % 20000 == 0)
      tk::putf(con, {"Main data to calc sampling effort", std::string_view(r.c, 30), m});
    int j = tk::binfnd(d.spdict, r.part(0)), t = tk::binfnd(d.tpdict, r.part(1));
    int i = tk::binfnd(d.sa, r.part(2));
    ++tb.lendat[size_t(j - 1) * ntp + (t - 1)];
    tb.sampef[size_t(t - 1) * nsa + (i - 1)] +=
        float(tb.ibench[size_t(i - 1) * nsp + (j - 1)]) * tb.bfac[j - 1] / tb.btot[i - 1];
  }
}

}  // namespace

void effort(tk::Out& con, Input& d, Tables& tb) {
  if (tk::literal) return effortlit(con, d, tb);
  const int nsa = tb.nsa, nsp = tb.nsp, ntp = tb.ntp;
  auto split = [&](uint64_t key, int& i, int& j, int& t) {
    t = int(key % uint64_t(ntp)) + 1;
    key /= uint64_t(ntp);
    j = int(key % uint64_t(nsp)) + 1;
    i = int(key / uint64_t(nsp)) + 1;
  };
  // From the packed records (in sample order) straight into their places by species and
  // period: a sample's records come in sample order within each species and period, so the
  // result is the rotated keys sorted, without a second copy of them to sort.
  {
    const size_t n = size_t(d.nobs), groups = size_t(nsp) * size_t(ntp);
    std::vector<int64_t> at(groups + 1, 0);
    tk::forsorted(d.ddpack, n, [&](size_t k, uint64_t x) {
      if ((k + 1) % 20000 == 0) {
        int i, j, t;
        split(x, i, j, t);
        tk::putf(con, {"Re-ordering ", d.sa.at(i), d.spdict.at(j), d.tpdict.at(t), int(k + 1)});
      }
      ++at[x % groups + 1];
    });
    for (size_t g = 1; g <= groups; ++g) at[g] += at[g - 1];
    d.ddijt.resize(n);
    tk::forsorted(d.ddpack, n, [&](size_t, uint64_t x) {
      int i, j, t;
      split(x, i, j, t);
      d.ddijt[size_t(at[x % groups]++)] = rotkey(d, i, j, t);
    });
    d.ddpack = {};
  }
  tk::putf(con, {"Now doing second sort of reordered main data ..."});
  const int nobs = int(d.ddijt.size());

  auto unrot = [&](uint64_t x, int& i, int& j, int& t) {
    i = int(x % uint64_t(nsa)) + 1;
    x /= uint64_t(nsa);
    t = int(x % uint64_t(ntp)) + 1, j = int(x / uint64_t(ntp)) + 1;
  };
  for (int m = 20000; m <= nobs; m += 20000) {
    int i, j, t;
    unrot(d.ddijt[m - 1], i, j, t);
    tk::Rec r = tk::rec(d.spdict.at(j), d.tpdict.at(t), d.sa.at(i));
    tk::putf(con, {"Main data to calc sampling effort", std::string_view(r.c, 30), m});
  }
  // The workers take a range of samples each: a sample's efforts get their terms in the
  // records' order (by species) as before, and each worker counts its own records.
  tb.lendat.assign(size_t(nsp) * ntp, 0);
  tb.sampef.assign(size_t(ntp) * nsa, 1.0e-7f);
  const int nw = std::max(1, std::min(tk::workers(), nsa));
  std::vector<std::vector<int32_t>> lend(size_t(nw), std::vector<int32_t>(size_t(nsp) * ntp, 0));
  tk::parfor(nw, 1, nw, [&](int w, int, int wid) {
    const int lo = int(int64_t(nsa) * w / nw), hi = int(int64_t(nsa) * (w + 1) / nw);
    std::vector<int32_t>& ld = lend[size_t(w)];
    for (int m = 1; m <= nobs; ++m) {
      if (wid == 0 && (m & 0xffff) == 0) tk::tick(m, nobs);
      const uint64_t x = d.ddijt[m - 1];
      const int i0 = int(x % uint64_t(nsa));
      if (i0 < lo || i0 >= hi) continue;
      int i, j, t;
      unrot(x, i, j, t);
      ++ld[size_t(j - 1) * ntp + (t - 1)];
      const int32_t* b0 = tb.bj.data() + tb.boff[i - 1];
      const int32_t* b1 = tb.bj.data() + tb.boff[i];
      if (std::binary_search(b0, b1, j))
        tb.sampef[size_t(t - 1) * nsa + (i - 1)] += tb.bfac[j - 1] / tb.btot[i - 1];
    }
  });
  for (const std::vector<int32_t>& ld : lend)
    for (size_t k = 0; k < ld.size(); ++k) tb.lendat[k] += ld[k];
}

namespace {

// The trend file's header line and record.
const tk::Layout& trendhead() {
  static const tk::Layout l(
      "('Species__  Time______ TFactor St_Dev _Count ___spt',' ___est N>0.00 N>0.98')");
  return l;
}
const tk::Layout& trendrec() {
  static const tk::Layout l("(A10,1X,A10,F8.3,F7.3,I7,2F7.1,2I7)");
  return l;
}

// A row of the trend file for the CSV receivers of a run without a dialogue.
void trendcsv(const Input& d, const Csv* csv, int j, int t, const Tf& r) {
  if (!csv) return;
  if (csv->factor) csv->factor(d.spdict.at(j), d.tpdict.at(t), r.tf, r.sd);
  if (csv->counts) csv->counts(r.cnt, r.n0, r.n98);
  if (!csv->trend) return;
  tk::Out& o = *csv->trend;
  tk::csvname(o, csv->name(d.spdict.at(j))), o.put(',');
  tk::csvname(o, csv->name(d.tpdict.at(t))), o.put(',');
  tk::csvreal(o, r.tf, 3), o.put(','), tk::csvreal(o, r.sd, 3), o.put(',');
  tk::csvint(o, r.cnt), o.put(','), tk::csvreal(o, r.spt, 1), o.put(',');
  tk::csvreal(o, r.est, 1), o.put(','), tk::csvint(o, r.n0), o.put(','), tk::csvint(o, r.n98);
  o.endl();
}

// The literal twin of trends: group after group of the records, tfcalc over all samples
// with the three tables filled for the group.
void trendslit(tk::Out& con, const Input& d, Tables& tb, Files& fl) {
  const tk::Layout &head = trendhead(), &rec = trendrec();
  const int nsa = tb.nsa, nsp = tb.nsp, ntp = tb.ntp;
  auto zero = [&](int j, int t) {
    tk::put(fl.trend, rec, {d.spdict.at(j), d.tpdict.at(t), 0.0f, 0.0f, 0, 0.0f, 0.0f, 0, 0});
    trendcsv(d, fl.csv, j, t, Tf{});
  };
  tk::put(fl.trend, head, {});
  int prev = 1, next = 1;  // the previous species and its next period still to write
  std::vector<int32_t> z(nsa);
  std::vector<float> s(nsa), f(nsa);
  for (int m = 0; m < d.nobs;) {
    std::fill(z.begin(), z.end(), 0);
    const tk::Rec& r = d.ddrec[m];
    int j = tk::binfnd(d.spdict, r.part(0)), t = tk::binfnd(d.tpdict, r.part(1));
    for (int i = 0; i < nsa; ++i)
      s[i] = tb.sampef[size_t(t - 1) * nsa + i], f[i] = tb.ffij[size_t(i) * nsp + (j - 1)];
    z[tk::binfnd(d.sa, r.part(2)) - 1] = 1;
    int len = tb.lendat[size_t(j - 1) * ntp + (t - 1)];
    for (int q = 1; q < len; ++q) z[tk::binfnd(d.sa, d.ddrec[m + q].part(2)) - 1] = 1;
    m += len;
    const Tf res = tfcalc(z.data(), s.data(), f.data(), nsa);
    if (j != prev) {
      for (int p = next; p <= ntp; ++p) zero(prev, p);
      prev = j, next = 1;
    }
    for (int p = next; p < t; ++p) zero(j, p);
    tk::put(fl.trend, rec,
            {d.spdict.at(j), d.tpdict.at(t), res.tf, res.sd, res.cnt, res.spt, res.est, res.n0,
             res.n98});
    trendcsv(d, fl.csv, j, t, res);
    if (j % 10 == 0) tk::put(con, rec, {d.spdict.at(j), d.tpdict.at(t), res.tf, res.sd, j});
    prev = j, next = t + 1;
  }
  for (int p = next; p <= ntp; ++p) zero(prev, p);
  fl.stats.close();
  fl.freq.close();
  fl.trend.close();
}

}  // namespace

void trends(tk::Out& con, const Input& d, Tables& tb, Files& fl) {
  if (tk::literal) return trendslit(con, d, tb, fl);
  const tk::Layout &head = trendhead(), &rec = trendrec();
  const int nsa = tb.nsa, nsp = tb.nsp, ntp = tb.ntp;

  // The rescaled frequencies by species: the samples where they are not zero. The rows are
  // taken in chunks of 2^cb samples (at most 65,536, so that every multiple of 65,536 starts a
  // chunk) on the workers: first each chunk's entries of each species are counted, then
  // each chunk fills its places, from where its entries of each species begin.
  int cb = 10;
  while (cb < 16 && (int64_t(nsa) >> cb) > 64) ++cb;
  const int nc = int((int64_t(nsa) + (int64_t(1) << cb) - 1) >> cb);
  auto rowsof = [&](int c, int& i0, int& i1) {
    i0 = int(int64_t(c) << cb), i1 = int(std::min<int64_t>(nsa, (int64_t(c) + 1) << cb));
  };
  std::vector<int64_t> cst(size_t(nc) * size_t(nsp), 0);  // chunk c, species j: its count, then its start
  tk::parfor(nc, 1, tk::workers(), [&](int b, int e, int) {
    for (int c = b; c < e; ++c) {
      int i0, i1;
      rowsof(c, i0, i1);
      int64_t* n = cst.data() + size_t(c) * size_t(nsp);
      for (int64_t x = tb.roff[i0]; x < tb.roff[i1]; ++x)
        if (tb.rv[size_t(x)] != 0) ++n[tb.rj[size_t(x)] - 1];
    }
  });
  std::vector<int64_t> foff(nsp + 1, 0);
  for (int j = 0; j < nsp; ++j) {
    int64_t at = foff[j];
    for (int c = 0; c < nc; ++c) {
      int64_t& x = cst[size_t(c) * size_t(nsp) + size_t(j)];
      const int64_t n = x;
      x = at, at += n;
    }
    foff[j + 1] = at;
  }
  // Left uninitialised, so that its pages are taken as they are filled, while the rows
  // already moved give theirs back: the two layouts are not held whole at once.
  // A species' samples ascend, so only their low 16 bits are kept (filo), with the place
  // where each value of the high bits begins (fhb: species j's high value h begins at
  // fhb[j (nh + 1) + h], its last ends at fhb[j (nh + 1) + nh]).
  const int nh = (nsa + 0xffff) >> 16;
  std::unique_ptr<uint16_t[]> filo(new uint16_t[size_t(foff[nsp])]);
  std::unique_ptr<float[]> fv(new float[size_t(foff[nsp])]);
  std::vector<int64_t> fhb(size_t(nsp) * size_t(nh + 1));
  for (int h = 0; h < nh; ++h)
    for (int j = 0; j < nsp; ++j)
      fhb[size_t(j) * size_t(nh + 1) + size_t(h)] = cst[size_t(h << (16 - cb)) * size_t(nsp) + size_t(j)];
  tk::parfor(nc, 1, tk::workers(), [&](int b, int e, int) {
    for (int c = b; c < e; ++c) {
      int i0, i1;
      rowsof(c, i0, i1);
      int64_t* at = cst.data() + size_t(c) * size_t(nsp);
      int64_t freed = tb.roff[i0];  // rows of the chunk before this are given back
      for (int i = i0; i < i1; ++i) {
        for (int64_t x = tb.roff[i]; x < tb.roff[i + 1]; ++x) {
          float f = tb.rv[size_t(x)];
          int j = tb.rj[size_t(x)] - 1;
          if (f != 0) filo[size_t(at[j])] = uint16_t(i), fv[size_t(at[j])] = f, ++at[j];
        }
        if (tb.roff[i + 1] - freed >= (int64_t(1) << 20) || i == i1 - 1) {
          // Whole pages only: the chunks' edges may share one.
          const size_t a = size_t(freed), z = size_t(tb.roff[i + 1]);
          tk::release(tb.rj.lo.data() + a, (z - a) * sizeof(uint16_t));
          if (tb.rj.wide) tk::release(tb.rj.hi.data() + a, (z - a) * sizeof(uint16_t));
          tk::release(tb.rv.data() + a, (z - a) * sizeof(float));
          freed = tb.roff[i + 1];
        }
      }
    }
  });
  cst = {};
  for (int j = 0; j < nsp; ++j) fhb[size_t(j) * size_t(nh + 1) + size_t(nh)] = foff[j + 1];
  tb.rj.clear(), tb.rv.clear(), tb.rv.shrink_to_fit();
  // Species j's samples in full into out.
  auto samplesof = [&](int j, std::vector<int32_t>& out) {
    out.resize(size_t(foff[j + 1] - foff[j]));
    const int64_t* hb = fhb.data() + size_t(j) * size_t(nh + 1);
    for (int h = 0; h < nh; ++h)
      for (int64_t a = hb[h]; a < hb[h + 1]; ++a) out[size_t(a - foff[j])] = h << 16 | filo[size_t(a)];
  };
  tb.bj.clear(), tb.bj.shrink_to_fit();

  // Groups: the runs of records with one species and period.
  struct Group {
    int j, t, m0, m1;  // species, period, records [m0, m1)
  };
  std::vector<Group> groups;
  const int nobs = int(d.ddijt.size());
  for (int m = 0; m < nobs;) {
    uint64_t jt = d.ddijt[m] / uint64_t(nsa);
    int e = m + 1;
    while (e < nobs && d.ddijt[e] / uint64_t(nsa) == jt) ++e;
    groups.push_back({int(jt / uint64_t(ntp)) + 1, int(jt % uint64_t(ntp)) + 1, m, e});
    m = e;
  }
  std::vector<uint8_t> finite(ntp, 1);  // per period: 1 when every sample's effort is finite
  for (int t = 0; t < ntp; ++t)
    for (int i = 0; i < nsa; ++i)
      if (!std::isfinite(tb.sampef[size_t(t) * nsa + i])) finite[t] = 0;

  const int nw = tk::workers();
  struct Work {
    TfWork tw;
    std::vector<int32_t> zi, z, fi;  // fi: the samples of species fj
    int fj = -1;
    std::vector<float> f;
  };
  std::vector<Work> work(nw);
  std::vector<Tf> res(groups.size());  // per group: what tfcalc gives
  std::atomic<int64_t> ndone{0};
  const int64_t ngroups = int64_t(groups.size());
  tk::parfor(int(groups.size()), 8, nw, [&](int b, int e, int wid) {
    Work& w = work[wid];
    int64_t sofar = ndone.fetch_add(e - b) + (e - b);
    if (wid == 0) tk::tick(sofar, ngroups);
    for (int g = b; g < e; ++g) {
      const Group& gr = groups[g];
      w.zi.clear();
      for (int m = gr.m0; m < gr.m1; ++m) {
        int i = int(d.ddijt[m] % uint64_t(nsa));
        if (w.zi.empty() || w.zi.back() != i) w.zi.push_back(i);
      }
      const float* s = tb.sampef.data() + size_t(gr.t - 1) * nsa;
      if (w.fj != gr.j - 1) samplesof(gr.j - 1, w.fi), w.fj = gr.j - 1;
      const int32_t* gi = w.fi.data();
      const float* gv = fv.get() + foff[gr.j - 1];
      int nf = foff[gr.j] - foff[gr.j - 1];
      if (finite[gr.t - 1]) {
        res[g] = tfsparse(w.zi.data(), int(w.zi.size()), gi, gv, nf, s, nsa, w.tw);
      } else {
        w.z.assign(nsa, 0), w.f.assign(nsa, 0.0f);
        for (int i : w.zi) w.z[i] = 1;
        for (int a = 0; a < nf; ++a) w.f[gi[a]] = gv[a];
        res[g] = tfcalc(w.z.data(), s, w.f.data(), nsa);
      }
    }
  });

  // The trend file: every species in every period, zero records where it has none.
  tk::put(fl.trend, head, {});
  const bool rows = fl.csv != nullptr;
  auto csvrow = [&](int j, int t, const Tf& r) { trendcsv(d, fl.csv, j, t, r); };
  auto zero = [&](int j, int t) {
    tk::put(fl.trend, rec, {d.spdict.at(j), d.tpdict.at(t), 0.0f, 0.0f, 0, 0.0f, 0.0f, 0, 0});
    if (rows) csvrow(j, t, Tf{});
  };
  int prev = 1, next = 1;  // the species last written and its next period still to write
  for (size_t g = 0; g < groups.size(); ++g) {
    int j = groups[g].j, t = groups[g].t;
    const Tf& r = res[g];
    if (j != prev) {
      for (int p = next; p <= ntp; ++p) zero(prev, p);
      prev = j, next = 1;
    }
    for (int p = next; p < t; ++p) zero(j, p);
    tk::put(fl.trend, rec,
            {d.spdict.at(j), d.tpdict.at(t), r.tf, r.sd, r.cnt, r.spt, r.est, r.n0, r.n98});
    if (rows) csvrow(j, t, r);
    if (j % 10 == 0) tk::put(con, rec, {d.spdict.at(j), d.tpdict.at(t), r.tf, r.sd, j});
    prev = j, next = t + 1;
  }
  if (nsp > 0)
    for (int p = next; p <= ntp; ++p) zero(prev, p);
  fl.stats.close();
  fl.freq.close();
  fl.trend.close();
}

void summary(const Tee& tee, Tables& tb, float phi, Outcome* out) {
  static const tk::Layout pct(
      "(/,/,1X,'98.5 percentile of input phi ',F5.2,/,1X,'Target value of phi          ',F5.2)");
  static const tk::Layout beware(
      "(/,/,/,1X,'*** BEWARE *** ',/,1X,'Target value of phi may be too small',/)");
  const int nsa = tb.nsa;
  if (nsa == 0) return;  // nothing to take a percentile of
  tk::sort(tb.inphi.data(), nsa);
  float pc = tb.inphi[pctpos(nsa) - 1];
  tee.put(pct, {pc, phi});
  if (phi < pc) tee.put(beware, {});
  if (out) out->haspct = true, out->pct = pc, out->beware = phi < pc;
}

}  // namespace trend
