// The long-term trend of one species: the least-squares slope of its time factors on the
// period, and the change from the first period to the last.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tf {

struct Longterm {
  int periods = 0;                  // periods in the fit (every period of the run)
  std::optional<double> slope;      // least-squares slope of tfactor on the period value
  std::optional<double> slope_se;   // its standard error
  std::optional<double> slope_p;    // two-sided p of t = slope / se, periods - 2 d.f.
  std::optional<double> change;     // (last - first) / first
  double first = 0, last = 0;       // factors of the first and the last period
  std::optional<double> change_z;   // (last - first) / sqrt(sd_first^2 + sd_last^2)
  std::optional<double> change_p;   // two-sided normal p of change_z
  std::string trend;                // "increase", "decrease" or "stable" (slope at p < 0.05)
};

// x: the period values (numeric values, or positions 1, 2, ...); tf and sd: the factor and
// its standard deviation in each period (0 for a period without records). Values that
// cannot be computed stay empty: fewer than 3 periods, a zero first factor, zero deviations,
// a zero spread of x, or a non-finite input. In detail: slope needs 2 periods and a spread
// of x; slope_se needs 3 periods; slope_p and trend need slope_se > 0 (a perfect fit gives
// slope_se 0 and no p-value); change and change_z need 2 periods, change a non-zero first
// factor, change_z non-zero deviations in the first or the last period. x, tf and sd must
// have the same length (std::invalid_argument otherwise).
Longterm longterm(const std::vector<double>& x, const std::vector<double>& tf,
                  const std::vector<double>& sd);

}  // namespace tf
