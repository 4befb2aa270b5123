// Benchmark input for the trend program: a weight file and an occurrence file at capacity
// (4000 samples on an 80 x 50 grid, 2000 species, 100 periods, 500,000 weight lines and
// 2,000,000 observation lines), from a fixed seed.
//
// Samples: a grid; each sample's neighbourhood is its 125 nearest samples (itself first),
// weighted as the weights program weighs a similarity rank and a distance rank.
// Species: very different commonness (from about 85% of the samples down to a few), each
// living in a few patches of the grid. Recording: every sample is visited in some periods
// only, with an effort that varies by sample and by period; on a visit each species present
// is found with a chance of effort x detectability (with a real trend for a few species).
//
// An optional third argument scales the numbers of samples, species and observations down
// (for example 0.1) for quick trials; the default is the capacity.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "bench/gen.h"

namespace gen {

namespace {

struct Species {
  double prev;                     // share of the samples where it lives
  double detect;                   // chance of being found on a thorough visit
  double trend;                    // change of that chance over all periods (0: stable)
  std::vector<double> cx, cy, r2;  // its patches: centres and squared radii
};

}  // namespace

int trend(const std::string& dir, int argc, char** argv) {
  double scale = argc > 0 ? std::atof(argv[0]) : 1.0;
  if (!(scale > 0 && scale <= 1)) {
    std::fprintf(stderr, "benchgen trend: the scale must be above 0 and at most 1\n");
    return 2;
  }
  const int nx = std::max(4, int(std::lround(80 * std::sqrt(scale))));
  const int ny = std::max(4, int(std::lround(50 * std::sqrt(scale))));
  const int nsa = nx * ny;
  const int nsp = std::max(10, int(std::lround(2000 * scale)));
  const int ntp = 100;
  const long nobs = std::lround(2000000 * scale);
  const int neigh = std::min(125, nsa);
  Rng rng(20240613);

  // Weight file: for each sample its `neigh` nearest samples by distance rank d (ties by
  // number), with a similarity rank r that follows d loosely.
  std::string wname = dir + "/wgt.txt";
  FILE* wf = std::fopen(wname.c_str(), "w");
  if (!wf) {
    std::perror(wname.c_str());
    return 1;
  }
  auto sname = [&](int i, char* b) { std::snprintf(b, 16, "P%04d", i + 1); };
  std::vector<std::pair<double, int>> near(nsa);
  std::vector<std::pair<double, int>> sim(neigh);
  char a[16], b[16];
  for (int i = 0; i < nsa; ++i) {
    int xi = i % nx, yi = i / nx;
    for (int k = 0; k < nsa; ++k) {
      double dx = k % nx - xi, dy = k / nx - yi;
      near[k] = {dx * dx + dy * dy, k};
    }
    std::partial_sort(near.begin(), near.begin() + neigh, near.end());
    for (int d = 0; d < neigh; ++d) sim[d] = {d == 0 ? -1.0 : d + 25.0 * rng.unit(), d};
    std::sort(sim.begin(), sim.end());
    sname(i, a);
    for (int r = 0; r < neigh; ++r) {
      int d = sim[r].second;
      double x = r / (1.6 * neigh), y = d / (1.6 * neigh);
      double sw = std::pow(1 - x * x, 4), dw = std::pow(1 - y * y, 4);
      sname(near[d].second, b);
      std::fprintf(wf, "%-10s%-10s%7.4f%7.4f%7.4f%6d%6d\n", a, b, sw * dw, sw, dw, neigh,
                   int(1.6 * neigh));
    }
  }
  if (std::fclose(wf) != 0) {
    std::perror(wname.c_str());
    return 1;
  }

  // Species: commonness falls off with a random rank; patches cover about prev of the grid.
  std::vector<int> order(nsp);
  for (int s = 0; s < nsp; ++s) order[s] = s;
  for (int s = nsp - 1; s > 0; --s) std::swap(order[s], order[rng.below(s + 1)]);
  std::vector<Species> sp(nsp);
  for (int s = 0; s < nsp; ++s) {
    Species& q = sp[s];
    q.prev = std::min(0.85, 1.6 * std::pow(order[s] + 1.0, -0.55));
    q.detect = 0.3 + 0.7 * rng.unit();
    double u = rng.unit();
    q.trend = u < 0.05 ? -0.6 : u < 0.08 ? 0.6 : 0.0;
    int patches = 1 + int(rng.below(4));
    double area = q.prev * nsa / patches * 1.3;
    for (int p = 0; p < patches; ++p) {
      q.cx.push_back(rng.unit() * nx);
      q.cy.push_back(rng.unit() * ny);
      q.r2.push_back(area / std::numbers::pi);
    }
  }
  // Which species live at each sample (thinned within the patches).
  std::vector<std::vector<int>> lives(nsa);
  for (int i = 0; i < nsa; ++i) {
    double x = i % nx, y = i / nx;
    for (int s = 0; s < nsp; ++s) {
      const Species& q = sp[s];
      bool in = false;
      for (size_t p = 0; p < q.cx.size() && !in; ++p) {
        double dx = x - q.cx[p], dy = y - q.cy[p];
        in = dx * dx + dy * dy <= q.r2[p];
      }
      if (in && rng.unit() < 0.85) lives[i].push_back(s);
    }
  }
  // Effort: a base per sample, a factor per period, visits in some periods only.
  std::vector<double> base(nsa), visit(nsa), per(ntp);
  for (int i = 0; i < nsa; ++i) {
    base[i] = 0.15 + 0.8 * std::pow(rng.unit(), 0.7);
    visit[i] = 0.05 + 0.3 * rng.unit();
  }
  for (int t = 0; t < ntp; ++t) per[t] = 0.6 + 0.4 * rng.unit();

  // The records of one visit, from a seed of their own, so that counting and writing agree.
  auto visitrecs = [&](int t, int i, auto&& emit) {
    Rng v(uint64_t(t) * 1000003u + uint64_t(i) * 7919u + 17u);
    if (v.unit() >= visit[i]) return;
    double eff = base[i] * per[t];
    for (int s : lives[i]) {
      double c = eff * sp[s].detect * (1 + sp[s].trend * (t / (ntp - 1.0) - 0.5));
      if (v.unit() < c) emit(s);
    }
  };
  // Visits are made more frequent until the records suffice (only needed at small scales).
  long total = 0;
  for (int round = 0; round < 8; ++round) {
    total = 0;
    for (int t = 0; t < ntp; ++t)
      for (int i = 0; i < nsa; ++i) visitrecs(t, i, [&](int) { ++total; });
    if (total >= nobs) break;
    for (double& v : visit) v = std::min(1.0, v * 1.2 * nobs / std::max(total, 1L));
  }
  if (total < nobs) {
    std::fprintf(stderr, "benchgen trend: only %ld records come out, %ld wanted\n", total, nobs);
    return 1;
  }

  // Occurrence file: exactly nobs lines, thinned evenly from the records of every period.
  std::string oname = dir + "/occ.txt";
  FILE* of = std::fopen(oname.c_str(), "w");
  if (!of) {
    std::perror(oname.c_str());
    return 1;
  }
  long k = 0;
  for (int t = 0; t < ntp; ++t)
    for (int i = 0; i < nsa; ++i) {
      sname(i, a);
      visitrecs(t, i, [&](int s) {
        long keep = (k + 1) * nobs / total - k * nobs / total;
        ++k;
        if (keep) std::fprintf(of, "%s Sp%04d %d\n", a, s + 1, 1901 + t);
      });
    }
  if (std::fclose(of) != 0) {
    std::perror(oname.c_str());
    return 1;
  }
  std::printf(
      "trend input: %d samples, %d species, %d periods, %d weight lines, %ld observations\n", nsa,
      nsp, ntp, nsa * neigh, nobs);
  return 0;
}

}  // namespace gen
