// How the trend calls of the replicates compare with their truth: false trends among the
// stable species, power on the changing ones and their estimated change, per group of
// species; validation.csv and the one-line verdict.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/records.h"
#include "tfactor/validate/simulate.h"

namespace tf::val {

// The truth and the calls of one replicate, per species.
struct Result {
  std::vector<int8_t> role;         // -1 declining, 0 stable, +1 increasing
  std::vector<double> truechange;   // true change in occupied samples, first to last period
  std::vector<std::string> trend;   // the call of longterm.csv; empty without a row
  std::vector<double> change;       // the estimated change of longterm.csv; NaN when empty
};

// One line of validation.csv. Species whose call is insufficient (or missing) count in no
// rate: rates are shares of the species that were called.
struct Row {
  std::string group;
  int replicates = 0;
  int64_t stable_species = 0;  // stable species called, summed over the replicates
  std::optional<double> false_trend_rate, false_decline_rate, false_increase_rate;
  std::optional<double> power_decline, power_increase;  // share of decliners called decrease, ...
  std::optional<double> true_change, estimated_change;  // medians over the decliners called
};

// The groups, in this order: all, rare (real records below the median of the species),
// common (the others), effort_grew (more than half of the real records at the samples
// whose visits grew most).
std::vector<Row> score(const Model& m, const std::vector<Result>& reps);

// validation.csv: the header and one line per row.
void write(tk::Out& o, const std::vector<Row>& rows);
// Per replicate: the group `all` of each replicate alone, numbered from 1.
void write_replicates(tk::Out& o, const Model& m, const std::vector<Result>& reps);

// The verdict on the group `all`, one line.
std::string verdict(const Row& all);

}  // namespace tf::val
