// The weights engine as a library: from a training set of species per sample and the
// distance file, the similarity of every sample to its nearest samples and the
// neighbourhood weights the trend engine reads. The dialogue program (toribald) and tfactor
// both run it through compute().
#pragma once

#include <cstdint>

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

// The streams of a run. In-memory tables may join the input files here; one that is set
// takes the place of its file.
struct Files {
  tk::In training;             // training-set species file [sample species]
  tk::In distances;            // distance file, as the distance engine writes it
  tk::Out similarity;          // similarity file
  tk::Out weights;             // neighbourhood weight file
  tk::Out* console = nullptr;  // progress lines; none: dropped
};

// What a run found beside its files (nothing yet: the files say it all).
struct Result {};

// Reads both inputs, writes and closes both outputs; progress to watch (may be null).
// Throws Error at a capacity, before anything is written.
Result compute(const Settings& s, Files& f, tk::Progress* watch);

}  // namespace weights
