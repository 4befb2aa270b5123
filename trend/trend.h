// The trend program: the tables of a run and its stages, in the order the run calls them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/dict.h"
#include "toolkit/platform.h"
#include "toolkit/records.h"
#include "trend/engine.h"

namespace trend {

// What a run found (the engine's Result), as the stages fill it.
using Outcome = Result;

// Lines that go to the console and then, identically, to the log.
struct Tee {
  tk::Out& con;
  tk::Out& log;
  void put(const tk::Layout& l, std::initializer_list<tk::Val> v) const {
    tk::put(con, l, v);
    tk::put(log, l, v);
  }
};

// Ends the run at a capacity: the line l with v on the console and in the log, then Error
// with that line (the dialogue program turns it into the closing pause).
[[noreturn]] void stop(tk::Con& con, const Tee& tee, const tk::Layout& l, std::initializer_list<tk::Val> v);

// The inputs as loaded. Samples, species and periods are numbered from 1 in the order of
// their dictionaries.
struct Input {
  tk::Dict sa{limits().sa};      // sample words (from the weight file)
  tk::Dict spdict{limits().sp};  // species words (from accepted occurrence lines)
  tk::Dict tpdict{limits().tp};  // time-period labels (from accepted occurrence lines)
  int nwt = 0;                  // weight records
  int nobs = 0;                 // observation records
  std::vector<tk::Rec> wneigh;  // the literal build's weight records: neighbour, sample,
                                // weight text; sorted
  // The fast build's weight records in the same order: neighbour and sample number (from
  // 1), the weight.
  std::vector<int32_t> wn, wk;
  std::vector<float> ww;
  std::vector<uint64_t> ddijt;  // observation records, packed by obskey
  std::vector<uint8_t> ddpack;  // the fast build's ddijt while the rows are built and
                                // rescaled: sorted, so each key as its difference from the
                                // one before, 7 bits a byte (tk::packsorted)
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

// Appends from to the end of to and empties it, a million elements at a time, each piece's
// pages given back once copied: the two are never held whole at once.
template <class T>
void moveappend(std::vector<T>& to, std::vector<T>& from) {
  constexpr size_t piece = size_t(1) << 20;
  for (size_t a = 0; a < from.size(); a += piece) {
    const size_t z = std::min(from.size(), a + piece);
    to.insert(to.end(), from.begin() + ptrdiff_t(a), from.begin() + ptrdiff_t(z));
    tk::release(from.data() + a, (z - a) * sizeof(T));
  }
  from = {};
}

// Species numbers (from 1) of the neighbourhood rows: two bytes each while the run has at
// most 65,535 species, two more (the high halves, in hi) otherwise. The rows are the
// largest table of a run, so the common case keeps them at half the size.
struct SpeciesList {
  std::vector<uint16_t> lo, hi;  // hi: used only when wide
  bool wide = false;             // set before the first number
  void push(int32_t j) {
    lo.push_back(uint16_t(j));
    if (wide) hi.push_back(uint16_t(uint32_t(j) >> 16));
  }
  int32_t operator[](size_t x) const {
    return int32_t(lo[x]) | (wide ? int32_t(hi[x]) << 16 : 0);
  }
  size_t size() const { return lo.size(); }
  void reserve(size_t n) {
    lo.reserve(n);
    if (wide) hi.reserve(n);
  }
  void append(SpeciesList&& o) {  // o is emptied (moveappend)
    moveappend(lo, o.lo);
    if (wide) moveappend(hi, o.hi);
  }
  void clear() { lo = {}, hi = {}; }  // and give the memory back
};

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
  SpeciesList rj;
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
// readwts on records handed over in memory: the same tables, console lines and limits.
void loadwts(tk::Con& con, const Tee& tee, const Weights& wm, Input& d);
// Reads the occurrence file into numbered records; ends the run at a limit.
// With om (the fast build only), the records handed over in memory in place of the file:
// the same tables, log and console lines and limits.
void readocc(tk::Con& con, const Tee& tee, tk::In& in, Input& d, const Occurrences* om = nullptr);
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

// Everything after the dialogue, up to the completion message and the closing of the log.
// Throws Error at a capacity (stop).
void compute(tk::Con& con, Files& fl, const Settings& st, Outcome* out = nullptr);

// The whole run (the body that tk::runmain calls).
void run(tk::Con& con);

}  // namespace trend
