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

#include "tfactor/input/frames.h"
#include "tfactor/input/table.h"
#include "tfactor/pipeline/console.h"
#include "tfactor/pipeline/settings.h"

namespace tf {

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
  // Data as users hold it.
  std::string period_kind, period_text;  // how the periods were ordered (kind_name, kind_text)
  int64_t records_outside_periods = 0;   // outside every range of --periods, dropped
  // Rows dropped for a missing value: "file, column: count (lines ...)".
  struct Missing {
    std::string file, column;
    int64_t count = 0;
    std::vector<int64_t> lines;
  };
  std::vector<Missing> missing_values;
  int64_t locations_without_coordinates = 0;  // location rows with a missing x or y
  Few location_samples_without_records;       // samples of the locations that have no record
  Few training_samples_without_location;      // samples of the training set without a location
  Few possible_duplicates;  // "name (records) / name (records)": names that may be one species
  std::vector<std::string> warnings;  // stated in the summary and the report
  std::vector<std::string> notes;     // columns found by a trimmed or case-blind name
  bool frequencies = true;
  bool frequencies_rule = false;  // frequencies.csv left out by the samples rule, not on request
  bool training_given = false;  // a training set was given (its repeats are counted)
  int nearest = 0, neighbours = 0;  // as used (capped at the number of samples)
  // The long-term calls: species per category (notrend: no p-value could be computed).
  int64_t decrease = 0, stable = 0, increase = 0, insufficient = 0, notrend = 0;
  std::vector<std::string> effort_warnings;  // effort changing between first and last period
  std::string phi_warning;                   // the phi warning with its advice, or empty
  double seconds = 0;
  std::vector<std::pair<std::string, double>> stages;
  std::vector<double> stage_peaks;  // per stage: peak resident memory in MB
  double peak_mb = 0;               // the peak resident memory of the process, in MB
};

// The whole run: reads, cleans, codes, runs the engines and writes the results folder
// (o.out, written under a temporary name and renamed at the end). Throws UsageError,
// DataError, Interrupted or std::runtime_error; on any of them nothing is left under o.out.
// `into`: a staging folder for o.out that the caller made (run --records prepares into it).
class Staging;
Outcome run(const Options& o, const Console& con, const Frames& frames = {}, Staging* into = nullptr);

// The tool's version (the project's version).
const char* version();

}  // namespace tf
