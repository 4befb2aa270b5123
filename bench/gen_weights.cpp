// Benchmark input for the weights program at its capacity: 4000 samples on a square map,
// each with its 100 nearest samples in a distance file laid out as the distance program
// writes it, and 5,000,000 training-set lines over 10,000 species.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/gen.h"

namespace gen {

namespace {
constexpr int nsam = 4000, nspec = 10000, nnear = 100;
constexpr int perline = 1250;  // training-set lines per sample: 5,000,000 in all
constexpr int repeats = 10;    // of them repeated lines of a species already listed

std::string name10(const char* fmt, int k) {
  char b[32];
  std::snprintf(b, sizeof b, fmt, k);
  std::string s(b);
  s.resize(10, ' ');
  return s;
}

bool writeall(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}
}  // namespace

int weights(const std::string& dir, int, char**) {
  Rng g(20240605);
  std::vector<double> x(nsam), y(nsam);
  for (int i = 0; i < nsam; ++i) x[i] = g.unit() * 100000.0, y[i] = g.unit() * 100000.0;

  // Distance file: per sample its nearest samples, itself first, ties by sample number.
  std::string dist;
  dist.reserve(size_t(nsam) * nnear * 33);
  std::vector<std::pair<float, int>> d(nsam);
  for (int i = 0; i < nsam; ++i) {
    for (int k = 0; k < nsam; ++k) {
      float dx = float(x[i] - x[k]), dy = float(y[i] - y[k]);
      d[k] = {float(std::sqrt(double(dx) * dx + double(dy) * dy)), k};
    }
    std::partial_sort(d.begin(), d.begin() + nnear, d.end());
    std::string a = name10("Q%04d", i + 1);
    for (int r = 0; r < nnear; ++r) {
      char b[64];
      std::snprintf(b, sizeof b, "%5d %5.0f.\n", r + 1, double(d[r].first));
      dist += a + name10("Q%04d", d[r].second + 1) + b;
    }
  }

  // Training set: every species somewhere, common species far more often than rare ones.
  std::string train;
  train.reserve(size_t(nsam) * perline * 14);
  std::vector<int> pick;
  std::vector<char> has(nspec);
  for (int i = 0; i < nsam; ++i) {
    pick.clear();
    std::fill(has.begin(), has.end(), 0);
    for (int s = i; s < nspec; s += nsam) pick.push_back(s), has[s] = 1;
    while (int(pick.size()) < perline - repeats) {
      double u = g.unit();
      int s = int(u * u * nspec);
      if (!has[s]) pick.push_back(s), has[s] = 1;
    }
    for (int r = 0; r < repeats; ++r) pick.push_back(pick[g.below(pick.size())]);
    for (size_t k = pick.size(); k > 1; --k) std::swap(pick[k - 1], pick[g.below(k)]);
    char a[16];
    std::snprintf(a, sizeof a, "Q%04d ", i + 1);
    for (int s : pick) {
      char b[16];
      std::snprintf(b, sizeof b, "sp%05d\n", s + 1);
      train += a;
      train += b;
    }
  }

  if (!writeall(dir + "/dist.txt", dist) || !writeall(dir + "/train.txt", train)) {
    std::fprintf(stderr, "benchgen: cannot write into %s\n", dir.c_str());
    return 1;
  }
  std::printf("benchgen: %s/dist.txt (%d lines), %s/train.txt (%d lines)\n", dir.c_str(),
              nsam * nnear, dir.c_str(), nsam * perline);
  return 0;
}

}  // namespace gen
