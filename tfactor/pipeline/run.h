// `tfactor run`: ordinary record files with full names in, time factors, trends and the
// chain's own files out, the three engines called in-process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tfactor/input/table.h"

namespace tf {

// A bad flag or option value: reported as "tfactor: <what>", exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The run was interrupted (Ctrl-C, or R's interrupt): nothing is left under the output folder.
struct Interrupted : std::runtime_error {
  Interrupted() : std::runtime_error("interrupted") {}
};

// What `tfactor run` is told. Paths left empty were not given.
struct Options {
  std::string occurrences, locations, training, weights, exclude, out;
  std::string phi = "0.74";         // target phi, read as the trend program reads its answer
  std::string benchmark = "0.2703"; // benchmark limit, likewise
  int nearest = 200;                // neighbours by distance (the distance program's number)
  int neighbours = 100;             // neighbours by similarity (the weights program's number)
  int threads = 0;                  // worker threads; 0: one per processor
  bool quiet = false;               // errors only
  int frequencies = -1;             // write frequencies.csv: 1 yes, 0 no, -1 by size
  int min_records = 5;              // records below which a factor is few_records and a
                                    // species' trend insufficient
  std::string sample_col = "sample", species_col = "species", period_col = "period";
  std::string x_col = "x", y_col = "y";
  std::vector<std::string> argv;    // the command as typed, for run.json
};

// A table given in memory instead of a file (the R package): named columns of text.
struct Frame {
  std::string name;                       // stands for the file in messages
  std::vector<std::string> columns;       // column names
  std::vector<std::vector<std::string>> cells;  // cells[c][row]
};

// In-memory inputs; a frame that is set takes the place of the file of the same role.
struct Frames {
  const Frame* occurrences = nullptr;
  const Frame* locations = nullptr;
  const Frame* training = nullptr;
  const Frame* weights = nullptr;
  const std::vector<std::string>* exclude = nullptr;
};

// Where the console lines of a run go: stage lines and the summary (info), the progress of
// a stage (progress, with the stage name, done and total; may throw Interrupted).
struct Console {
  std::function<void(const std::string&)> info;
  std::function<void(const std::string& stage, int64_t done, int64_t total)> progress;
};

// A list of names with its full count: the first few are kept to be shown.
struct Few {
  int64_t count = 0;
  std::vector<std::string> first;
  void add(const std::string& s) {
    if (first.size() < 5) first.push_back(s);
    ++count;
  }
};

// What a run found and did, as run.json and the summary report it.
struct Outcome {
  // The trend engine's actual numbers.
  int samples = 0, species = 0, periods = 0, observations = 0, weights = 0, exclusions = 0;
  bool haspct = false;
  float pct = 0, target = 0;
  bool beware = false;
  // Cleaning.
  int64_t occ_records = 0, repeated_records = 0, train_records = 0, repeated_training = 0;
  int64_t records_without_location = 0, training_without_location = 0;
  int64_t coordinates_rounded = 0;
  // Samples by name (count: samples), except records_without_weights (count: records, with
  // the first of their samples' names).
  Few samples_without_location, records_without_weights, weight_samples_without_records,
      unknown_exclusions;
  bool frequencies = true;
  int nearest = 0, neighbours = 0;  // as used (capped at the number of samples)
  // The long-term calls: species per category (none: no p-value could be computed).
  int64_t decrease = 0, stable = 0, increase = 0, insufficient = 0, notrend = 0;
  std::vector<std::string> effort_warnings;  // effort changing between first and last period
  std::string phi_warning;                   // the phi warning with its advice, or empty
  double seconds = 0;
  std::vector<std::pair<std::string, double>> stages;
  std::vector<double> stage_peaks;  // per stage: peak resident memory in MB
};

// The whole run: reads, cleans, codes, runs the engines and writes the results folder
// (o.out, written under a temporary name and renamed at the end). Throws UsageError,
// DataError, Interrupted or std::runtime_error; on any of them nothing is left under o.out.
Outcome run(const Options& o, const Console& con, const Frames& frames = {});

// The tool's version (the project's version).
const char* version();

}  // namespace tf
