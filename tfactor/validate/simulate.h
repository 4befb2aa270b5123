// The simulation of `tfactor validate`: data sets with a known truth on the layout of a
// results folder. Species occupy samples with chances taken from their neighbourhood
// frequencies, each sample gets as many visits in a period as its real records there call
// for, and every visit detects an occupied species with a species-level chance. The time
// factors' own formula plays no part, so the biases of the method show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tf::val {

// What a results folder tells about its data: names, weights and the real records.
struct Layout {
  std::vector<std::string> samples, species, periods;  // names; periods in time order
  struct Weight {
    uint32_t s, n;     // sample and neighbour
    double w;          // the weight
    std::string text;  // the weight as written
  };
  std::vector<Weight> weights;
  struct Rec {
    uint32_t s, sp, p;  // sample, species, period
  };
  std::vector<Rec> records;  // distinct
  std::string phi, benchmark;  // the run's settings as typed
  int min_records = 5;         // the run's --min-records (5 when run.json has none)
};

// Reads weights.csv, run.json and the coded records of native/ (codes.csv,
// occurrences.txt). Throws DataError naming the file at fault.
Layout load(const std::string& dir);

// The parts of the model that stay the same in every replicate.
struct Model {
  int nsa = 0, nsp = 0, ntp = 0;  // samples, species, periods
  // Occupancy chance per sample: species off[i] .. off[i+1] of sp with chance psi.
  std::vector<int64_t> off;
  std::vector<uint32_t> sp;
  std::vector<float> psi;
  std::vector<uint8_t> level;     // per species: its step of detection chance (det_step)
  std::vector<uint16_t> visits;   // period x sample (row t): visits in the period
  std::vector<int64_t> records;   // per species: its real records
  std::vector<uint8_t> grew;      // per sample: among those whose visits grew most
  std::vector<int64_t> grew_records;  // per species: its real records at those samples
};

// Visits are capped at this number.
inline constexpr int max_visits = 100;
// Detection chance per visit of step k (0 to 15): 0.2 to 0.8.
inline double det_step(int k) { return 0.2 + 0.6 * k / 15.0; }

// The model of a layout: the neighbourhood frequency of species j around sample i (the
// weighted share of i's neighbours, i itself included, with a record of j in any period)
// is its occupancy chance there (at most 0.98); detection per visit is drawn per species
// from 0.2 to 0.8 (in 16 steps); the visits of sample i in period t are the number whose
// expected records come nearest to its real records there (none without records).
Model model(const Layout& l, uint64_t seed);

// One replicate: the roles of the species (-1 declining, +1 increasing, 0 stable), their
// true change in occupied samples from the first period to the last, and the records.
struct Replicate {
  std::vector<int8_t> role;
  std::vector<double> truechange;  // NaN where the species occupies no sample at first
  std::vector<Layout::Rec> records;
};

// A tenth of the species (at random) decline by `change` per period, a tenth increase by it,
// the rest stay: the occupancy chance in period t (from 0) is psi times (1 -+ change)^t,
// capped at 1; a sample stays occupied across periods as long as the chance allows (one
// draw per sample and species). Each visit detects an occupied species with its chance.
// The same seed and replicate give the same data.
Replicate simulate(const Model& m, uint64_t seed, int replicate, double change);

// A generator of 64-bit numbers (splitmix64), the same on every platform.
struct Rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double unit() { return double(next() >> 11) * 0x1.0p-53; }  // in [0, 1)
};

}  // namespace tf::val
