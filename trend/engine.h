// The trend engine as a library: from the occurrence records and the neighbourhood weights,
// the rescaled frequencies of every sample, the sampling effort and the time factors of
// every species and period. The dialogue program (velmoran) and tfactor both run it; a
// front end calls compute().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/coded.h"
#include "toolkit/error.h"
#include "toolkit/progress.h"
#include "toolkit/records.h"

namespace trend {

// Capacities of a run: announced in the banner and enforced while the inputs are read. The
// build sets them (CHAIN_VELMORAN_MAX_*); these are the program's values.
#ifndef CHAIN_VELMORAN_MAX_SAMPLES
#define CHAIN_VELMORAN_MAX_SAMPLES 4000
#endif
#ifndef CHAIN_VELMORAN_MAX_SPECIES
#define CHAIN_VELMORAN_MAX_SPECIES 2000
#endif
#ifndef CHAIN_VELMORAN_MAX_PERIODS
#define CHAIN_VELMORAN_MAX_PERIODS 100
#endif
#ifndef CHAIN_VELMORAN_MAX_OBSERVATIONS
#define CHAIN_VELMORAN_MAX_OBSERVATIONS 2000000
#endif
#ifndef CHAIN_VELMORAN_MAX_WEIGHTS
#define CHAIN_VELMORAN_MAX_WEIGHTS 500000
#endif
#ifndef CHAIN_VELMORAN_MAX_EXCLUSIONS
#define CHAIN_VELMORAN_MAX_EXCLUSIONS 2000
#endif
constexpr int maxsa = CHAIN_VELMORAN_MAX_SAMPLES;        // samples
constexpr int maxsp = CHAIN_VELMORAN_MAX_SPECIES;        // species
constexpr int maxtp = CHAIN_VELMORAN_MAX_PERIODS;        // time periods
constexpr int maxobs = CHAIN_VELMORAN_MAX_OBSERVATIONS;  // observation records
constexpr int maxwt = CHAIN_VELMORAN_MAX_WEIGHTS;        // neighbourhood weight records
constexpr int maxexcl = CHAIN_VELMORAN_MAX_EXCLUSIONS;   // names read from the exclusion list

// The capacities of a run: the program's values unless a caller sets others for its thread
// (tfactor lifts them; memory is then the only bound).
struct Limits {
  int sa = maxsa, sp = maxsp, tp = maxtp, obs = maxobs, wt = maxwt, excl = maxexcl;
};
Limits& limits();  // the calling thread's capacities

// A run that ended without its results, with the message the dialogue shows.
struct Error : tk::Error {
  using tk::Error::Error;
};

// What the dialogue settles.
struct Settings {
  float phi = 0.74f;           // target phi
  float blim = 0.2703f;        // benchmark limit
  std::vector<tk::Word> excl;  // exclusion names in file order (their first 10 columns)
  int threads = 0;             // worker threads of a run without a dialogue; 0: one per processor
  Limits limits;               // the capacities of a run without a dialogue
};

// Result tables as comma-separated files with full names, written beside the native files
// by a run without a dialogue. Any stream may be null (that table is not written).
struct Csv {
  std::function<std::string_view(const tk::Word&)> name;  // full name of a sample, species
                                                           // or period word
  tk::Out* samples = nullptr;  // sample,no_spp,phi_in,alpha,wgt_n2,phi_out,spnum_in,...
  tk::Out* freq = nullptr;     // sample,species,pres,freq,freq_1,sd_frq1,rank,rank_1
  tk::Out* effort = nullptr;   // sample,period,effort
  tk::Out* trend = nullptr;    // species,period,tfactor,st_dev,count,spt,est,n_pos,n_098
  // Receives the factor and deviation of every row of the trend file, in its order.
  std::function<void(const tk::Word& sp, const tk::Word& tp, float tf, float sd)> factor;
  // Receives the counts of the same row, right after factor: _Count, N>0.00 and N>0.98.
  std::function<void(int32_t count, int32_t npos, int32_t n098)> counts;
};

// Weight records handed over in memory in place of the weight file: what the weight file's
// lines give, as numbers.
struct Weights {
  const tk::Word* words = nullptr;  // sample words, ascending: word n (from 1) is words[n - 1]
  int nwords = 0;
  const int32_t *i = nullptr, *j = nullptr;  // per line: its sample and neighbour word numbers
  const float* w = nullptr;                  // per line: its weight as tk::getnum reads it
  int64_t n = 0;                             // lines
  std::function<void()> taken;               // when set, called once the engine holds its own
                                             // copy: the caller may free the lines then
};

// Occurrence records in memory, in place of the occurrence file: record m is the line of the
// words sw[rec[m].s], pw[rec[m].sp], tw[rec[m].p].
struct Occurrences {
  using Rec = tk::CodedRecord;
  const tk::Word *sw = nullptr, *pw = nullptr, *tw = nullptr;  // sample, species, period words
  size_t nsw = 0, npw = 0, ntw = 0;                           // how many of each
  const Rec* rec = nullptr;
  int64_t n = 0;  // records
  std::function<void()> taken;  // when set, called once the engine holds its own copy
};

// The files of a run: its inputs, which in-memory tables may join (one that is set takes the
// place of its file), and its outputs.
struct Files {
  tk::Out log;    // the run's log
  tk::In occ;     // occurrence file [sample species time]
  tk::In wgt;     // neighbourhood weight file
  tk::In exc;     // benchmark exclusion list (optional)
  tk::Out stats;  // sample stats file
  tk::Out freq;   // rescaled frequency file
  tk::Out trend;  // trend file
  Csv* csv = nullptr;  // the result tables as CSV, when a run without a dialogue asks
  tk::Out* console = nullptr;  // progress lines of a run without a dialogue; none: dropped
  const Weights* wmem = nullptr;  // the weight records, in place of wgt (the fast build only)
  const Occurrences* omem = nullptr;  // the occurrences, in place of occ (the fast build only)
};

// What a run found, for a front end that reports it.
struct Result {
  int nsa = 0, nsp = 0, ntp = 0, nobs = 0, nwt = 0, nexcl = 0;  // the actual numbers
  bool haspct = false;  // false when there were no samples to take a percentile of
  float pct = 0;        // 98.5 percentile of input phi
  bool beware = false;  // the target is below it
  std::vector<int32_t> benchmarks;  // per species (by number, from 0): samples at which it is a benchmark
  std::vector<float> sampef;        // period x sample (row t, by number from 0): sampling effort
};

// The names typed at the file prompts (as the log shows them); an empty exclusion name
// stands for the Return that means no exclusions.
struct Answers {
  std::string log, occ, wgt, exc, stats, freq, trend;
};

// The log's record of a dialogue answered at the first try with these names and settings,
// as the dialogue writes it (the exclusion list is read into st by the caller).
void logdialogue(tk::Out& log, const Answers& a, const Settings& st);

// Reads the first 10 columns of at most maxexcl lines of an exclusion list.
void readexcl(tk::In& in, std::vector<tk::Word>& excl);

// Everything after the dialogue, up to the completion message and the closing of the log;
// progress to watch (may be null). Throws Error at a capacity.
Result compute(const Settings& st, Files& fl, tk::Progress* watch);

}  // namespace trend
