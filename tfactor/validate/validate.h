// `tfactor validate`: how far the trend calls of a results folder can be trusted, from
// replicate data sets with a known truth simulated on its own layout and run through the
// chain like the real data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tfactor/pipeline/run.h"
#include "tfactor/validate/score.h"

namespace tf {

struct ValidateOptions {
  std::string results;      // the results folder
  std::string out;          // a new folder for the outputs; empty: the results folder
  int replicates = 20;
  uint64_t seed = 1;
  double change = 0.1;      // change per period of the declining and increasing species
  int threads = 0;          // replicates run at once; 0: one per processor
  bool quiet = false;
};

struct Validation {
  std::vector<val::Row> rows;  // all, rare, common, effort_grew
  std::string verdict;
  double seconds = 0;
};

// Runs the replicates (in parallel, progress through con), writes validation.csv and
// validation_replicates.csv into o.out or the results folder (whose report then gets the
// section on them), prints the summary and the verdict. Throws UsageError, DataError,
// Interrupted or std::runtime_error.
Validation validate(const ValidateOptions& o, const Console& con);

}  // namespace tf
