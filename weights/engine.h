// The weights engine as a library: from a training set of species per sample and the
// distance file, the similarity of every sample to its nearest samples and the
// neighbourhood weights the trend engine reads. The dialogue program (toribald) and tfactor
// both run it through compute().
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/coded.h"
#include "toolkit/error.h"
#include "toolkit/progress.h"
#include "toolkit/records.h"

namespace weights {

// Capacities, set by the build (CHAIN_TORIBALD_MAX_*); these are the program's values.
#ifndef CHAIN_TORIBALD_MAX_SAMPLES
#define CHAIN_TORIBALD_MAX_SAMPLES 4000
#endif
#ifndef CHAIN_TORIBALD_MAX_SPECIES
#define CHAIN_TORIBALD_MAX_SPECIES 10000
#endif
#ifndef CHAIN_TORIBALD_MAX_RECORDS
#define CHAIN_TORIBALD_MAX_RECORDS 5000000
#endif
constexpr int maxsa = CHAIN_TORIBALD_MAX_SAMPLES;   // samples in the sample dictionary
constexpr int maxsp = CHAIN_TORIBALD_MAX_SPECIES;   // species in the species dictionary
constexpr int maxrec = CHAIN_TORIBALD_MAX_RECORDS;  // lines of the training-set file, and of
                                                    // the distance file

// The capacities of a run: the program's values unless a caller sets others for its thread
// (tfactor lifts them; memory is then the only bound).
struct Limits {
  int sa = maxsa;    // samples
  int sp = maxsp;    // species
  int rec = maxrec;  // lines of each input file
};
Limits& limits();  // the calling thread's capacities

// A run that ended without its results, with the message the dialogue shows.
struct Error : tk::Error {
  using tk::Error::Error;
};

struct Settings {
  int32_t neighbours = 0;  // neighbours to include per sample
  int threads = 0;         // worker threads; 0: one per processor
  Limits limits;           // the capacities of the run
};

// The lines of the weight file as numbers, for a caller that hands them on in memory: what
// a reader of the file's words finds there.
struct Lines {
  std::vector<tk::Word> words;  // sample words, ascending: word n (from 1) is words[n - 1]
  std::vector<int32_t> i, j;    // per line: its sample and its neighbour, by word number
  std::vector<float> w;         // per line: its weight as its text reads back (tk::getnum)
  bool whole = false;           // the lines are the whole file and every word one token of
                                // at most 9 characters; false: read the file
};

// Distance records handed over in memory in place of the distance file: row n (from 1) of
// the sample word words[n - 1] holds kk records, record r (from 1) naming the neighbour
// word nb[(n - 1) x kk + r - 1] with the rank r.
struct Dist {
  const tk::Word* words = nullptr;
  int nwords = 0, kk = 0;
  const int32_t* nb = nullptr;
};

// Training-set lines handed over in memory in place of the training-set file: line m is
// sw[rec[m].s] pw[rec[m].sp].
struct TrainingPairs {
  using Rec = tk::CodedPair;
  const tk::Word *sw = nullptr, *pw = nullptr;  // sample and species words
  size_t nsw = 0, npw = 0;                      // how many of each
  const Rec* rec = nullptr;
  int64_t n = 0;  // lines
};

// The streams of a run. In-memory tables may join the input files here; one that is set
// takes the place of its file (the fast build only: the literal build reads the files).
struct Files {
  tk::In training;             // training-set species file [sample species]
  tk::In distances;            // distance file, as the distance engine writes it
  tk::Out similarity;          // similarity file
  tk::Out weights;             // neighbourhood weight file
  tk::Out* console = nullptr;  // progress lines; none: dropped
  const Dist* dist = nullptr;  // the distance records, in place of the distance file
  const TrainingPairs* pairs = nullptr;  // the training-set lines, in place of the training-set file
  Lines* lines = nullptr;      // when set, receives the weight lines as numbers as well
};

// What a run found beside its files (nothing yet: the files say it all).
struct Result {};

// Reads both inputs, writes and closes both outputs; progress to watch (may be null).
// Throws Error at a capacity, before anything is written.
Result compute(const Settings& s, Files& f, tk::Progress* watch);

}  // namespace weights
