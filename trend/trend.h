// The trend program: the tables of a run and its stages, in the order the run calls them.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/dict.h"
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

// Lines that go to the console and then, identically, to the log.
struct Tee {
  tk::Out& con;
  tk::Out& log;
  void put(const tk::Layout& l, std::initializer_list<tk::Val> v) const {
    tk::put(con, l, v);
    tk::put(log, l, v);
  }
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

// The files of a run, each bound at its prompt.
struct Files {
  tk::Out log;    // the run's log
  tk::In occ;     // occurrence file [sample species time]
  tk::In wgt;     // neighbourhood weight file
  tk::In exc;     // benchmark exclusion list (optional)
  tk::Out stats;  // sample stats file
  tk::Out freq;   // rescaled frequency file
  tk::Out trend;  // trend file
  Csv* csv = nullptr;  // the result tables as CSV, when a run without a dialogue asks
};

// What the dialogue settles.
struct Settings {
  float phi = 0.74f;           // target phi
  float blim = 0.2703f;        // benchmark limit
  std::vector<tk::Word> excl;  // exclusion names in file order (their first 10 columns)
};

// The names typed at the file prompts (as the log shows them); an empty exclusion name
// stands for the Return that means no exclusions.
struct Answers {
  std::string log, occ, wgt, exc, stats, freq, trend;
};

// What a run found, for a front end that reports it.
struct Outcome {
  int nsa = 0, nsp = 0, ntp = 0, nobs = 0, nwt = 0, nexcl = 0;  // the actual numbers
  bool haspct = false;  // false when there were no samples to take a percentile of
  float pct = 0;        // 98.5 percentile of input phi
  bool beware = false;  // the target is below it
  std::vector<int32_t> benchmarks;  // per species (by number, from 0): samples at which it is a benchmark
  std::vector<float> sampef;        // period x sample (row t, by number from 0): sampling effort
};

// The inputs as loaded. Samples, species and periods are numbered from 1 in the order of
// their dictionaries.
struct Input {
  tk::Dict sa{limits().sa};      // sample words (from the weight file)
  tk::Dict spdict{limits().sp};  // species words (from accepted occurrence lines)
  tk::Dict tpdict{limits().tp};  // time-period labels (from accepted occurrence lines)
  int nwt = 0;                  // weight records
  int nobs = 0;                 // observation records
  std::vector<tk::Rec> wneigh;  // weight records: neighbour, sample, weight text; sorted
  std::vector<uint64_t> ddijt;  // observation records, packed by obskey
  std::vector<tk::Rec> ddrec;   // the literal build's observation records: sample, species,
                                // period as text (species, period, sample once rotated)
};

// An observation record (sample i, species j, period t, all from 1) as one number whose
// order is the text order of the record (sample, species, period).
inline uint64_t obskey(const Input& d, int i, int j, int t) {
  return (uint64_t(i - 1) * uint64_t(d.spdict.n) + uint64_t(j - 1)) * uint64_t(d.tpdict.n) +
         uint64_t(t - 1);
}
// The same record rotated (species, period, sample), ordered as the rotated text.
inline uint64_t rotkey(const Input& d, int i, int j, int t) {
  return (uint64_t(j - 1) * uint64_t(d.tpdict.n) + uint64_t(t - 1)) * uint64_t(d.sa.n) +
         uint64_t(i - 1);
}

// The working tables, sized for the data once it is loaded.
struct Tables {
  int nsa = 0, nsp = 0, ntp = 0;
  std::vector<float> ffij;       // sample x species (row i-1): neighbourhood frequency,
                                 // rescaled where it is not 0 once the sample is rescaled
  std::vector<float> wsum;       // per sample: sum of the weights of its own lines
  std::vector<float> wsumsq;     // per sample: sum of the squares of those weights
  std::vector<int32_t> nrec;     // per sample: its observation records
  std::vector<int32_t> nospp;    // per sample: distinct species recorded there (No_spp)
  std::vector<int32_t> presoff;  // per sample, nsa + 1 offsets into presj
  std::vector<int32_t> presj;    // species numbers recorded at each sample, ascending
  std::vector<float> bfac;       // per species: benchmark factor, 1 or 0.001 if excluded
  std::vector<float> btot;       // per sample: 1e-7 + factors of its benchmark species
  std::vector<float> inphi;      // per sample: input phi (Phi_in)
  std::vector<uint8_t> ibench;   // sample x species: 1 for a benchmark species
  std::vector<float> sampef;     // period x sample (row t-1): sampling effort
  std::vector<int32_t> lendat;   // species x period (row j-1): observation records
  std::vector<int32_t> idata;    // the literal build's presence table, sample x species
                                 // (row i-1): 1 where the species was recorded at the sample
  // The fast build's neighbourhood frequencies, sample by sample: row i-1 is
  // [roff[i-1], roff[i]) of rj (species numbers, ascending) and rv (their frequencies, rescaled
  // once the sample is). A row holds the species whose frequency is not 0, or every species
  // where a weight term is not finite (rfull).
  std::vector<int64_t> roff;
  std::vector<int32_t> rj;
  std::vector<float> rv;
  std::vector<uint8_t> rfull;
  // The fast build's benchmark species: sample i-1's are [boff[i-1], boff[i]) of bj, ascending.
  std::vector<int64_t> boff;
  std::vector<int32_t> bj;
};


// Part of the run: the dialogue, from the banner to the benchmark limit.
void dialogue(tk::Con& con, Files& fl, Settings& st);
// Reads the weight file and sorts its records; ends the run at a limit.
void readwts(tk::Con& con, const Tee& tee, tk::In& in, Input& d);
// Reads the occurrence file into numbered records; ends the run at a limit.
void readocc(tk::Con& con, const Tee& tee, tk::In& in, Input& d);
// The actual numbers in the data, and the exclusion names in the log.
void numbers(const Tee& tee, const Input& d, const Settings& st);
// Sorts the records, assembles the neighbourhood frequencies, sets the benchmark factors.
void freqs(tk::Out& con, Input& d, const Settings& st, Tables& tb);
// Rescales every sample's neighbourhood, writes both per-sample files, picks benchmarks.
void rescaling(tk::Out& con, const Input& d, const Settings& st, Tables& tb, Files& fl);
// Re-sorts the records by species, period and sample; counts and sums the sampling effort.
void effort(tk::Out& con, Input& d, Tables& tb);
// The sampling effort of every sample and period as CSV rows (samples, then periods).
void effortcsv(const Input& d, const Tables& tb, Csv& csv);
// Time factors of every species and period; writes the trend file, closes the results.
void trends(tk::Out& con, const Input& d, Tables& tb, Files& fl);
// The 98.5 percentile of input phi beside the target, with its warning.
void summary(const Tee& tee, Tables& tb, float phi, Outcome* out = nullptr);

// The log's record of a dialogue answered at the first try with these names and settings,
// as the dialogue writes it (the exclusion list is read into st by the caller).
void logdialogue(tk::Out& log, const Answers& a, const Settings& st);
// Reads the first 10 columns of at most maxexcl lines of an exclusion list.
void readexcl(tk::In& in, std::vector<tk::Word>& excl);
// Everything after the dialogue, up to the completion message and the closing of the log.
// Ends at a limit through tk::hold.
void compute(tk::Con& con, Files& fl, const Settings& st, Outcome* out = nullptr);

// The whole run (the body that tk::runmain calls).
void run(tk::Con& con);

}  // namespace trend
