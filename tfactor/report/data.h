// What the report reads from a results folder (trend.csv, longterm.csv, samples.csv,
// effort.csv, locations.csv when present, run.json), held in memory.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tf::report {

// A number of a results file: empty when the field is empty, NaN for NA, +-infinity for
// Inf and -Inf.
using Num = std::optional<double>;

struct Species {
  std::string name;
  std::vector<Num> tf, sd, count;  // per period: factor, its standard deviation, records
  std::vector<std::string> flag;   // per period: the flags of trend.csv (empty: none)
  double records = 0;              // count summed over the periods
  bool longterm = false;           // a row of longterm.csv was found
  Num slope, slope_p, change;      // of longterm.csv
  std::string trend;               // increase, decrease, stable or empty
};

struct Sample {
  std::string name;
  Num phi_in, alpha, spnum_out;
  std::vector<Num> effort;  // per period
  bool located = false;     // a row of locations.csv was found
  double x = 0, y = 0;      // its coordinates
};

// A row of periods.csv: the effort diagnostics of one period.
struct PeriodRow {
  std::string period;
  Num samples, records, mean_effort, median_effort, benchmark_tfactor;
};

// A row of validation.csv.
struct ValRow {
  std::string group;
  Num replicates, stable_species, false_trend_rate, false_decline_rate, false_increase_rate,
      power_decline, power_increase, true_change, estimated_change;
};

struct Results {
  nlohmann::json run;                // run.json as read
  std::vector<std::string> periods;  // period labels in order
  std::vector<double> px;            // period values on the x axis (numeric, or 1, 2, ...)
  bool numeric = false;              // the periods are integers, ordered as numbers
  std::vector<Species> species;
  std::vector<Sample> samples;
  bool locations = false;  // locations.csv was present
  size_t located = 0;      // samples with finite coordinates
  std::vector<PeriodRow> periodstats;  // periods.csv, when present
  std::vector<ValRow> validation;      // validation.csv, when present
};

// Whether the factor of species s in period k carries a flag.
inline bool flagged(const Species& s, size_t k) { return k < s.flag.size() && !s.flag[k].empty(); }

// Reads the folder; throws DataError or std::runtime_error naming the faulty file.
Results load(const std::string& dir);

// The value of an optional number as JSON: a number, "NA", "Inf", "-Inf" or null.
nlohmann::json to_json(const Num& v);

}  // namespace tf::report
