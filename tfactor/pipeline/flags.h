// What the data allow to be said of a time factor and of a long-term trend: flags for thin,
// saturated or unstable estimates per species and period, and the rule that withholds a
// trend call where the records are too few.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tfactor/pipeline/longterm.h"
#include "tfactor/pipeline/settings.h"

namespace tf {

// A factor whose st_dev exceeds this multiple of itself is unstable: its +-1 SD interval
// reaches below zero, so the data cannot tell it from no occurrence at all.
inline constexpr double unstable_multiple = 1.0;
// Records below which a period's factor is thin (few_records) and a species' trend is not
// called: the default of --min-records.
inline constexpr int min_records_default = whole(setting::min_records.def);

// One species in one period, as a row of trend.csv holds it.
struct Cell {
  double tf = 0, sd = 0;       // the factor and its standard deviation
  int64_t count = 0;           // samples with a record of the species in the period
  int64_t n_pos = 0, n_098 = 0;  // samples with a recording chance above 0, above 0.98
};

// The flags of a cell, joined by ';' in this order, empty when there is none:
// few_records (count below min_records), saturated (recorded at every sample with records
// in the period, or every sample with a chance at the 0.98 cap), unstable (st_dev above
// unstable_multiple times the factor, or either not finite). recorded: the samples with
// records of any species in the period.
std::string flags(const Cell& c, int64_t recorded, int min_records);

// The long-term call of one species.
struct Call {
  int64_t records = 0;    // count summed over the periods
  int periods_used = 0;   // periods with at least one record
  int unflagged = 0;      // periods without a flag
  std::string trend;      // the fit's trend, or "insufficient"
};

// The fit's trend, unless the data do not allow one: "insufficient" when the species has
// fewer than min_records records, fewer than 3 periods with records, or fewer than 2
// periods without a flag (an increase or decrease would then rest on flagged periods
// alone). cells and flags: per period, in order (the same length).
Call call(const Longterm& lt, const std::vector<Cell>& cells, const std::vector<std::string>& flags,
          int min_records);

}  // namespace tf
