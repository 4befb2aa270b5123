// The distance engine as a library: for every sample of a location file, its nearest
// samples and their distances, written as the distance file. The dialogue program
// (quendira) and tfactor both run it through compute().
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/progress.h"
#include "toolkit/records.h"

namespace distances {

// The capacity, set by the build (CHAIN_QUENDIRA_MAX_SAMPLES); this is the program's value.
#ifndef CHAIN_QUENDIRA_MAX_SAMPLES
#define CHAIN_QUENDIRA_MAX_SAMPLES 400000
#endif
constexpr int maxsa = CHAIN_QUENDIRA_MAX_SAMPLES;  // most distinct sample names

// The capacities of a run: the program's values unless a caller sets others for its thread
// (tfactor lifts them; memory is then the only bound).
struct Limits {
  int sa = maxsa;  // distinct sample names
};
Limits& limits();  // the calling thread's capacities

// A run that ended without its results, with the message the dialogue shows.
struct Error : tk::Error {
  using tk::Error::Error;
};

struct Settings {
  int32_t nearest = 0;  // neighbours written per sample
  int threads = 0;      // worker threads; 0: one per processor
  Limits limits;        // the capacities of the run
};

// The distance records as numbers, for a caller that hands them on in memory.
struct Pairs {
  std::vector<tk::Word> words;  // sample words, ascending: word n (from 1) is words[n - 1]
  int kk = 0;                   // records a sample: its kk nearest, ranks 1..kk
  std::vector<int32_t> nb;      // record r of sample n: its neighbour's word number at
                                // (n - 1) x kk + r - 1
  bool given = false;           // false: read the file (a name of 10 characters, ranks
                                // beyond five digits, or the literal build)
};

// The location lines as numbers, for a caller that holds them in memory: what reading the
// location file gives, one entry per distinct sample, the words ascending.
struct Locations {
  const tk::Word* words = nullptr;  // sample words, ascending and distinct
  const float* east = nullptr;      // their eastings and northings, as the file's texts read
  const float* north = nullptr;
  int n = 0;
};

// The streams of a run; pairs, when set, receives the distance records in memory as well.
struct Files {
  tk::In locations;            // location file [sample easting northing]
  const Locations* mem = nullptr;  // when set, the locations in place of the file
  tk::Out distances;           // distance file
  tk::Out* console = nullptr;  // progress lines; none: dropped
  Pairs* pairs = nullptr;      // when set, receives the records as numbers as well
};

// What a run found beside its files.
struct Result {
  int32_t samples = 0;  // distinct sample names
};

// Both passes over the location file and the distance file, closing both; progress to
// watch (may be null). Throws Error when the samples exceed the capacity, with nothing
// written.
Result compute(const Settings& s, Files& f, tk::Progress* watch);

}  // namespace distances
