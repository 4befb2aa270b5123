// The deterministic input generator of the benchmarks: one command, one sub-command per
// program. Every generator writes its files into a given folder from a fixed seed.
#pragma once

#include <cstdint>
#include <string>

namespace gen {

// A small, fast, deterministic random source (splitmix64).
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed) {}
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double unit() { return (next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
  uint64_t below(uint64_t n) { return next() % n; }
};

// Each returns 0 on success; `dir` is the output folder, argc/argv the remaining arguments.
int trend(const std::string& dir, int argc, char** argv);
int weights(const std::string& dir, int argc, char** argv);
int distances(const std::string& dir, int argc, char** argv);
int national(const std::string& dir, int argc, char** argv);  // tfactor CSVs at national scale
int dwc(const std::string& dir, int argc, char** argv);  // records for tfactor prepare

}  // namespace gen
