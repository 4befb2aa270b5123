/*
 * Reads the layout of a results folder, derives an occupancy and detection model from it and draws
 * replicates from that model. load turns names and codes into dense numbers, which model and
 * simulate then use directly as array positions. The model is computed once; simulate takes it as
 * const and seeds its own generator, so replicates can be drawn in any order or at the same time.
 * Arrays over periods and samples are flat, with sample i of period t at t * nsa + i.
 */
#include "tfactor/validate/simulate.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numeric>
#include <unordered_map>

#include "toolkit/platform.h"
#include "tfactor/input/table.h"

namespace tf::val {

namespace {

std::string path(const std::string& dir, const char* f) { return dir + "/" + f; }

// Names to their numbers.
using Index = std::unordered_map<std::string, uint32_t>;

// Gives each k its own starting state: the multiplier is odd, so different k never collide under
// one seed. model uses k = 0 and simulate uses replicate + 1, which keeps their streams apart.
uint64_t mix(uint64_t seed, uint64_t k) {
  Rng r{seed ^ (k * 0xd1b54a32d192ed03ULL)};
  r.next();
  return r.next();
}

}  // namespace

Layout load(const std::string& dir) {
  Layout l;
  {
    const std::string p = path(dir, "run.json");
    std::ifstream f(tk::path_utf8(p));
    if (!f) throw DataError(p, 0, "cannot be read (is " + dir + " a results folder?)");
    nlohmann::json j;
    try {
      j = nlohmann::json::parse(f);
      for (const auto& x : j.at("periods")) l.periods.push_back(x.get<std::string>());
      // dump turns the JSON value back into text, so a number 0.74 becomes "0.74". at throws when
      // a key is absent, which the catch below turns into a DataError; min_records alone may be
      // absent.
      l.phi = j.at("settings").at("phi").dump();
      l.benchmark = j.at("settings").at("benchmark").dump();
      l.min_records = j.at("settings").value("min_records", l.min_records);
    } catch (const nlohmann::json::exception& e) {
      throw DataError(p, 0, std::string("not a run's record: ") + e.what());
    }
  }
  Index per;
  for (size_t t = 0; t < l.periods.size(); ++t) per[l.periods[t]] = uint32_t(t);
  // The codes of the names, by kind.
  Index sa, sp;
  std::unordered_map<std::string, uint32_t> csa, csp;
  std::unordered_map<std::string, int64_t> cpe;
  {
    Table t(path(dir, "native/codes.csv"));
    int ck = t.column("kind"), cc = t.column("code"), cn = t.column("name");
    while (t.next()) {
      std::string_view k = t.field(ck);
      std::string code(t.field(cc)), name(t.field(cn));
      if (k == "sample") {
        // Code and name lead to the same number, the position in l.samples. Both maps are needed
        // because occurrences.txt refers to samples by code and weights.csv by name.
        csa[code] = sa[name] = uint32_t(l.samples.size());
        l.samples.push_back(name);
      } else if (k == "species") {
        csp[code] = sp[name] = uint32_t(l.species.size());
        l.species.push_back(name);
      } else if (k == "period") {
        auto it = per.find(name);
        // -1 marks a period that codes.csv names but run.json does not list. Its records are
        // skipped further down, whereas a code missing from codes.csv is an error.
        cpe[code] = it == per.end() ? -1 : int64_t(it->second);
      }
    }
  }
  {
    const std::string p = path(dir, "native/occurrences.txt");
    std::ifstream f(tk::path_utf8(p));
    if (!f) throw DataError(p, 0, "cannot be read");
    std::string a, b, c;
    int64_t line = 0;
    while (f >> a >> b >> c) {
      ++line;
      auto is = csa.find(a), ip = csp.find(b);
      auto it = cpe.find(c);
      if (is == csa.end() || ip == csp.end() || it == cpe.end())
        throw DataError(p, line, "a code that codes.csv does not name");
      if (it->second < 0) continue;
      l.records.push_back({is->second, ip->second, uint32_t(it->second)});
    }
  }
  {
    Table t(path(dir, "weights.csv"));
    int cs = t.column("sample"), cn = t.column("neighbour"), cw = t.column("weight");
    while (t.next()) {
      auto is = sa.find(std::string(t.field(cs))), in = sa.find(std::string(t.field(cn)));
      if (is == sa.end() || in == sa.end())
        throw DataError(t.name(), t.line(), "a sample that codes.csv does not name");
      std::string text(trim(t.field(cw)));
      // The text is kept beside the number so that validate can pass the weight on exactly as
      // written.
      l.weights.push_back({is->second, in->second, std::atof(text.c_str()), text});
    }
  }
  return l;
}

Model model(const Layout& l, uint64_t seed) {
  Model m;
  m.nsa = int(l.samples.size()), m.nsp = int(l.species.size()), m.ntp = int(l.periods.size());
  const size_t nsa = size_t(m.nsa), nsp = size_t(m.nsp), ntp = size_t(m.ntp);
  // Pooled presence, sample by sample.
  std::vector<int64_t> poff(nsa + 1, 0);
  std::vector<uint32_t> pj;
  {
    std::vector<std::pair<uint32_t, uint32_t>> p;
    p.reserve(l.records.size());
    for (const auto& r : l.records) p.emplace_back(r.s, r.sp);
    // Sorting and removing duplicates makes a species count once per sample, however many periods
    // it was recorded in. poff then holds the start of each sample's run in pj: samples with 2, 1
    // and 1 species give 0, 2, 3, 4.
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    for (const auto& x : p) ++poff[x.first + 1], pj.push_back(x.second);
    for (size_t i = 0; i < nsa; ++i) poff[i + 1] += poff[i];
  }
  m.records.assign(nsp, 0);
  std::vector<int32_t> rec(ntp * nsa, 0);  // records per period and sample
  for (const auto& r : l.records) ++m.records[r.sp], ++rec[r.p * nsa + r.s];

  // Neighbourhood frequencies from the weights.
  std::vector<uint32_t> order(l.weights.size());
  std::iota(order.begin(), order.end(), 0u);
  // Sorts positions instead of the weights themselves. Being stable, it keeps the file order
  // within a sample, so the floating-point sums are added in the same order each time.
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return l.weights[a].s < l.weights[b].s; });
  std::vector<double> acc(nsp, 0);
  std::vector<uint32_t> touched;
  m.off.assign(nsa + 1, 0);
  for (size_t k = 0; k < order.size();) {
    const uint32_t i = l.weights[order[k]].s;
    double wsum = 0;
    touched.clear();
    for (; k < order.size() && l.weights[order[k]].s == i; ++k) {
      const auto& w = l.weights[order[k]];
      // The negated test also drops NaN. A skipped weight enters neither wsum nor acc, and a
      // sample with no usable weight touches no species, so the division by wsum is never reached.
      if (!(w.w > 0) || !std::isfinite(w.w)) continue;
      wsum += w.w;
      for (int64_t q = poff[w.n]; q < poff[w.n + 1]; ++q) {
        // A zero in acc means the species is not yet listed for this sample. That holds because
        // the weights added are above zero and acc is cleared again after each sample.
        if (acc[pj[size_t(q)]] == 0) touched.push_back(pj[size_t(q)]);
        acc[pj[size_t(q)]] += w.w;
      }
    }
    std::sort(touched.begin(), touched.end());
    for (uint32_t j : touched) {
      m.sp.push_back(j);
      // With weights 1 and 0.5, a species found only at the first neighbour gets 1 / 1.5 = 0.667;
      // one found at both gets 1, cut to 0.98.
      m.psi.push_back(float(std::min(0.98, acc[j] / wsum)));
      acc[j] = 0;
    }
    // Holds a length until the running sum below turns it into an offset. Samples come in
    // ascending order, matching the order in which sp and psi grow; a sample without weights keeps
    // length 0.
    m.off[i + 1] = int64_t(touched.size());
  }
  for (size_t i = 0; i < nsa; ++i) m.off[i + 1] += m.off[i];

  // Detection steps, then the visits whose expected records match the real ones.
  Rng g{mix(seed, 0)};
  m.level.resize(nsp);
  for (auto& v : m.level) v = uint8_t(g.next() % 16);
  double miss[16][max_visits + 1];  // (1 - det)^v
  for (int k = 0; k < 16; ++k)
    for (int v = 0; v <= max_visits; ++v) miss[k][v] = std::pow(1 - det_step(k), v);
  m.visits.assign(ntp * nsa, 0);
  for (size_t i = 0; i < nsa; ++i) {
    // Species of the same step share one detection chance, so summing their psi lets expect work
    // with 16 terms instead of one per species.
    double a[16] = {};  // occupancy chances summed per detection step
    for (int64_t q = m.off[i]; q < m.off[i + 1]; ++q) a[m.level[m.sp[size_t(q)]]] += m.psi[size_t(q)];
    auto expect = [&](int v) {
      double e = 0;
      for (int k = 0; k < 16; ++k) e += a[k] * (1 - miss[k][v]);
      return e;
    };
    for (size_t t = 0; t < ntp; ++t) {
      const int r = rec[t * nsa + i];
      if (r == 0) continue;
      int lo = 1, hi = max_visits;  // the first v with expect(v) >= r, or max_visits
      // Bisection works because expect never falls as v grows.
      while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (expect(mid) >= r) hi = mid;
        else lo = mid + 1;
      }
      // Steps back when one visit fewer lands nearer: for r = 3 with expect(4) = 2.8 and expect(5)
      // = 3.4, lo goes from 5 to 4. A tie keeps the larger number. Where even max_visits falls
      // short of r, the right side is negative and lo stays.
      if (lo > 1 && r - expect(lo - 1) < expect(lo) - r) --lo;
      m.visits[t * nsa + i] = uint16_t(lo);
    }
  }

  // The samples whose visits grew most: the later half of the periods against the earlier,
  // the top quarter of the samples recorded in both halves, where the growth is positive.
  m.grew.assign(nsa, 0);
  // With an odd number of periods the middle one belongs to neither half: of 5, periods 0 and 1
  // are set against 3 and 4. A single period gives half = 0 and no sample is marked.
  const size_t half = ntp / 2;
  if (half > 0) {
    // NAN stays for samples without visits in one of the halves; both comparisons with it are
    // false below, so they are never marked.
    std::vector<double> gr(nsa, NAN), v;
    for (size_t i = 0; i < nsa; ++i) {
      double e = 0, lt = 0;
      for (size_t t = 0; t < half; ++t) e += m.visits[t * nsa + i];
      for (size_t t = ntp - half; t < ntp; ++t) lt += m.visits[t * nsa + i];
      if (e > 0 && lt > 0) v.push_back(gr[i] = (lt - e) / double(half));
    }
    if (!v.empty()) {
      std::sort(v.begin(), v.end());
      // For 8 samples the threshold is v[6], which leaves two at or above it. Ties with the
      // threshold are all marked, so the share can exceed a quarter.
      const double q = v[(v.size() * 3) / 4 < v.size() ? (v.size() * 3) / 4 : v.size() - 1];
      for (size_t i = 0; i < nsa; ++i) m.grew[i] = gr[i] > 0 && gr[i] >= q;
    }
  }
  m.grew_records.assign(nsp, 0);
  for (const auto& x : l.records) m.grew_records[x.sp] += m.grew[x.s];
  return m;
}

Replicate simulate(const Model& m, uint64_t seed, int replicate, double change) {
  const size_t nsa = size_t(m.nsa), nsp = size_t(m.nsp), ntp = size_t(m.ntp);
  Rng g{mix(seed, uint64_t(replicate) + 1)};
  Replicate r;
  r.role.assign(nsp, 0);
  {
    std::vector<uint32_t> p(nsp);
    std::iota(p.begin(), p.end(), 0u);
    // Shuffles the species numbers, then takes roles from the front, so no species gets two. For
    // 26 species 2.6 rounds to 3 decliners and 3 increasers; for 4 species 0.4 rounds to none.
    for (size_t k = nsp; k > 1; --k) std::swap(p[k - 1], p[size_t(g.next() % k)]);
    const size_t tenth = size_t(std::lround(double(nsp) * 0.1));
    for (size_t k = 0; k < tenth && k < nsp; ++k) r.role[p[k]] = -1;
    for (size_t k = tenth; k < 2 * tenth && k < nsp; ++k) r.role[p[k]] = 1;
  }
  // The multiplier of the occupancy chance per role (-1, 0, +1) and period.
  std::vector<double> mult(3 * ntp);
  for (size_t t = 0; t < ntp; ++t) {
    // Three rows of ntp values, picked by role + 1. With change 0.1, period 2 has 0.81, 1 and
    // 1.21.
    mult[t] = std::pow(1 - change, double(t));
    mult[ntp + t] = 1;
    mult[2 * ntp + t] = std::pow(1 + change, double(t));
  }
  double hit[16][max_visits + 1];  // chance that v visits detect a species of step k
  for (int k = 0; k < 16; ++k)
    for (int v = 0; v <= max_visits; ++v) hit[k][v] = 1 - std::pow(1 - det_step(k), v);
  std::vector<int64_t> first(nsp, 0), last(nsp, 0);  // occupied samples in the first, last period
  for (size_t i = 0; i < nsa; ++i) {
    for (int64_t q = m.off[i]; q < m.off[i + 1]; ++q) {
      const uint32_t j = m.sp[size_t(q)];
      // One u serves all periods, so occupancy changes only through the multiplier. With psi 0.5,
      // change 0.1 and u = 0.43, a decliner passes 0.5 and 0.45 but not 0.405, and is lost from
      // period 2 on.
      const double u = g.unit(), psi = m.psi[size_t(q)];
      const double* mu = &mult[size_t(r.role[j] + 1) * ntp];
      for (size_t t = 0; t < ntp; ++t) {
        if (!(u < std::min(1.0, psi * mu[t]))) continue;
        // The truth is counted before detection, so occupied samples count even when nobody visits
        // them or the visits miss the species.
        if (t == 0) ++first[j];
        if (t + 1 == ntp) ++last[j];
        const int v = m.visits[t * nsa + i];
        // A detection number is drawn only for an occupied, visited sample. Changing the loop
        // order or the draws shifts the generator and alters the data a seed gives.
        if (v > 0 && g.unit() < hit[m.level[j]][v]) r.records.push_back({uint32_t(i), j, uint32_t(t)});
      }
    }
  }
  r.truechange.resize(nsp);
  // 20 occupied samples at first and 13 at last give -0.35. A NaN here keeps the species out of
  // both medians in group.
  for (size_t j = 0; j < nsp; ++j)
    r.truechange[j] = first[j] > 0 ? double(last[j] - first[j]) / double(first[j]) : NAN;
  return r;
}

}  // namespace tf::val
