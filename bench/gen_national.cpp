// benchgen national <folder> [samples] [species] [periods] [records] [awkward]: tfactor input
// CSVs of a national recording scheme (defaults 250000, 5000, 10, 25000000). Samples are the 1 km
// squares of a square grid (x, y in metres); every species has a range (a disc of the grid,
// wide for common species, small for rare ones) and a commonness; recording effort varies
// smoothly over the country and from period to period, so that the number of records of a
// square and period follows it; a few species have built-in trends. The records are
// distinct; training is left to the records themselves. With awkward = 1, every 37th square
// repeats the coordinates of the one before, every 53rd holds only a species of its own (it
// shares no species with any other), every 29th has a single record per period, and ranges
// are small (few squares per species, which keeps the literal programs' square work small).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/gen.h"

namespace gen {

int national(const std::string& dir, int argc, char** argv) {
  long nsa = argc > 0 ? std::atol(argv[0]) : 250000;
  int nsp = argc > 1 ? std::atoi(argv[1]) : 5000;
  int ntp = argc > 2 ? std::atoi(argv[2]) : 10;
  long nrec = argc > 3 ? std::atol(argv[3]) : 25000000;
  bool awkward = argc > 4 && std::atoi(argv[4]) == 1;
  if (nsa < 1 || nsp < 1 || ntp < 1 || nrec < 1) return std::fprintf(stderr, "benchgen: bad size\n"), 2;
  Rng g(20240613);
  const int side = int(std::ceil(std::sqrt(double(nsa))));

  // Species: range centre and radius (grid units), commonness, trend per period.
  struct Sp {
    double cx, cy, r2, w, slope;
  };
  std::vector<Sp> sp(static_cast<size_t>(nsp));
  for (int j = 0; j < nsp; ++j) {
    double u = g.unit();
    double r = side * (0.05 + 0.9 * std::pow(1.0 - double(j) / nsp, 2.0) * (0.5 + 0.5 * u));
    if (awkward) r *= 0.3;  // small ranges: few samples per species
    sp[size_t(j)] = {g.unit() * side, g.unit() * side, r * r, 1.0 / std::pow(1.0 + j, 0.7), 0};
  }
  // A few species with trends: common and rarer ones, declining and increasing.
  const int trended[] = {3, 10, 40, 150, 600};
  const double slopes[] = {-0.08, 0.06, -0.05, 0.07, -0.1};
  for (int k = 0; k < 5; ++k)
    if (trended[k] < nsp) sp[size_t(trended[k])].slope = slopes[k];

  // Effort: a smooth field over the country times a period factor.
  std::vector<double> eff(static_cast<size_t>(nsa)), per(static_cast<size_t>(ntp));
  double esum = 0;
  for (long s = 0; s < nsa; ++s) {
    double x = double(s % side) / side, y = double(s / side) / side;
    double f = 1.0 + 0.8 * std::sin(6.3 * x + 1.0) * std::cos(4.1 * y) + 0.5 * std::sin(17.0 * x * y);
    eff[size_t(s)] = std::max(0.05, f) * std::exp(0.6 * (g.unit() - 0.5));
    esum += eff[size_t(s)];
  }
  double psum = 0;
  for (int t = 0; t < ntp; ++t) psum += per[size_t(t)] = 0.6 + 0.08 * t + 0.2 * g.unit();

  std::string d = dir + "/";
  FILE* loc = std::fopen((d + "locations.csv").c_str(), "w");
  FILE* occ = std::fopen((d + "occurrences.csv").c_str(), "w");
  if (!loc || !occ) return std::fprintf(stderr, "benchgen: cannot write in %s\n", dir.c_str()), 1;
  std::fprintf(loc, "sample,x,y\n");
  std::fprintf(occ, "sample,species,period\n");
  std::vector<int> cand;
  std::vector<double> cum;
  std::vector<uint32_t> seen(static_cast<size_t>(nsp), 0);
  uint32_t stamp = 0;
  long written = 0;
  for (long s = 0; s < nsa; ++s) {
    int gx = int(s % side), gy = int(s / side);
    char name[32];
    std::snprintf(name, sizeof name, "SQ%03d%03d", gx, gy);
    int lx = gx, ly = gy;  // the coordinates written
    if (awkward && s % 37 == 36) lx = int((s - 1) % side), ly = int((s - 1) / side);
    std::fprintf(loc, "%s,%d,%d\n", name, 500 + 1000 * lx, 500 + 1000 * ly);
    if (awkward && s % 53 == 52) {
      for (int t = 0; t < ntp; t += 2, ++written)
        std::fprintf(occ, "%s,Solo %s,%d\n", name, name, 2010 + t);
      continue;
    }
    // The species whose range holds the square.
    cand.clear(), cum.clear();
    for (int j = 0; j < nsp; ++j) {
      double dx = gx - sp[size_t(j)].cx, dy = gy - sp[size_t(j)].cy;
      if (dx * dx + dy * dy <= sp[size_t(j)].r2) cand.push_back(j);
    }
    for (int t = 0; t < ntp; ++t) {
      double want = double(nrec) * eff[size_t(s)] / esum * per[size_t(t)] / psum;
      long k = long(want) + (g.unit() < want - std::floor(want));
      k = std::min<long>(k, long(cand.size()) / 3);
      if (awkward && s % 29 == 28) k = std::min<long>(k, 1);
      if (k <= 0) continue;
      cum.clear();
      double c = 0;
      for (int j : cand) {
        const Sp& q = sp[size_t(j)];
        c += q.w * std::exp(q.slope * t);
        cum.push_back(c);
      }
      ++stamp;
      for (long m = 0; m < k;) {
        size_t at = size_t(std::lower_bound(cum.begin(), cum.end(), g.unit() * c) - cum.begin());
        if (at >= cand.size()) at = cand.size() - 1;
        int j = cand[at];
        if (seen[size_t(j)] == stamp) continue;
        seen[size_t(j)] = stamp;
        std::fprintf(occ, "%s,Species %04d,%d\n", name, j + 1, 2010 + t);
        ++m, ++written;
      }
    }
  }
  std::fclose(loc);
  std::fclose(occ);
  std::fprintf(stderr, "benchgen: %ld squares, %d species, %d periods, %ld records\n", nsa, nsp,
               ntp, written);
  return 0;
}

}  // namespace gen
