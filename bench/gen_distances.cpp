// Benchmark input for the distances program: `benchgen distances <folder> [n]` writes
// <folder>/locs.txt, a location file of n samples (default 400000). The places mimic
// biological recording: a third are centres of 1 km grid squares, most of the rest lie in
// clusters around towns (some snapped to a 100 m grid, most to the metre), a few anywhere;
// about 2% share the exact place of an earlier sample, and about 1% of the names come back
// on a later line with new coordinates (the last line counts).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/gen.h"

namespace gen {

namespace {

constexpr double width = 700000, height = 1200000;  // the mapped area, in metres

double gauss(Rng& r) {
  const double u = 1.0 - r.unit(), v = r.unit();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

double clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

int distances(const std::string& dir, int argc, char** argv) {
  long n = 400000;
  if (argc > 0) {
    char* end = nullptr;
    n = std::strtol(argv[0], &end, 10);
    if (!end || *end || n < 1 || n > 10000000) {
      std::fprintf(stderr, "benchgen distances: bad sample count %s\n", argv[0]);
      return 2;
    }
  }
  const std::string path = dir + "/locs.txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    return 1;
  }
  Rng rng(0x51d15ca7e5ULL);

  struct Town {
    double x, y, sd;
  };
  std::vector<Town> towns(80);
  for (auto& t : towns) t = {width * rng.unit(), height * rng.unit(), 2000 + 12000 * rng.unit()};

  // Names: S plus a 7-digit number, shuffled so that name order is not map order.
  std::vector<int> id(static_cast<size_t>(n));
  for (long i = 0; i < n; ++i) id[i] = int(i);
  for (long i = n - 1; i > 0; --i) std::swap(id[i], id[rng.below(uint64_t(i + 1))]);

  std::vector<double> xs(static_cast<size_t>(n)), ys(static_cast<size_t>(n));
  for (long i = 0; i < n; ++i) {
    double x, y;
    const double u = rng.unit();
    if (i > 0 && u < 0.02) {  // the same place as an earlier sample
      const long k = long(rng.below(uint64_t(i)));
      x = xs[k], y = ys[k];
    } else if (u < 0.35) {  // a 1 km square, given by its centre
      x = 1000 * std::floor(rng.unit() * (width / 1000)) + 500;
      y = 1000 * std::floor(rng.unit() * (height / 1000)) + 500;
    } else if (u < 0.92) {  // around a town
      const Town& t = towns[rng.below(towns.size())];
      x = clampd(t.x + t.sd * gauss(rng), 0, width);
      y = clampd(t.y + t.sd * gauss(rng), 0, height);
      if (u < 0.45) {
        x = 100 * std::floor(x / 100) + 50;
        y = 100 * std::floor(y / 100) + 50;
      } else {
        x = std::round(x), y = std::round(y);
      }
    } else {  // anywhere
      x = std::round(width * rng.unit()), y = std::round(height * rng.unit());
    }
    xs[i] = x, ys[i] = y;
    std::fprintf(f, "S%07d %.0f %.0f\n", id[i], x, y);
    if (i > 10 && rng.unit() < 0.01) {  // an earlier name again, moved a little
      const long k = i - 1 - long(rng.below(uint64_t(std::min(i - 1, 5000L))));
      xs[k] = clampd(xs[k] + std::round(200 * gauss(rng)), 0, width);
      ys[k] = clampd(ys[k] + std::round(200 * gauss(rng)), 0, height);
      std::fprintf(f, "S%07d  %.0f  %.0f\n", id[k], xs[k], ys[k]);
    }
  }
  if (std::fclose(f) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace gen
