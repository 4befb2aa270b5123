// The order of a run's periods and their values on the time axis of the slope, chosen once
// from all the labels: numbers by value, ISO dates or year-months in time (decimal years),
// anything else by byte order or by an order the user gives; optionally binned into ranges
// of years first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tfactor/prepare/periods.h"

namespace tf {

// How the periods were ordered.
enum class PeriodKind {
  numeric,  // numbers, by value; the slope per unit
  date,     // YYYY-MM-DD, in time; the slope per year
  month,    // YYYY-MM, in time; the slope per year
  text,     // by byte order; the slope per position
  given,    // in the order given (--period-order); the slope per position
  ranges    // binned into ranges of years (--periods); the slope per year, at range midpoints
};
// "numeric", "date", "year-month", "text", "given", "ranges".
const char* kind_name(PeriodKind k);
// How the summary states it: "numbers, ordered by value, slope per unit", ...
std::string kind_text(PeriodKind k);

// A number label: [+-] digits [. digits] (or [+-] . digits), any number of digits. Its
// canonical text (no sign on zero, no leading or trailing zeros) or nullopt.
std::optional<std::string> canonical_number(std::string_view s);
// The decimal year of an ISO date (YYYY-MM-DD) or year-month (YYYY-MM): the year plus the
// share of it before the day (or the month's first day); nullopt for anything else.
std::optional<double> date_value(std::string_view s, bool& month);

// The outcome: the labels as read (numbered from 0 in the order first seen) mapped to
// periods, each period with its label and time value, the periods listed in order.
struct PeriodOrder {
  PeriodKind kind = PeriodKind::text;
  std::vector<int64_t> of;          // label number -> period number, -1: outside every range
  std::vector<std::string> labels;  // period number -> label (the first seen of equal ones)
  std::vector<uint32_t> order;      // periods in time order
  std::vector<double> x;            // period number -> value on the slope's axis
};

// Orders the labels. `given` (may be empty) is the user's order; a label of the data that it
// lacks, or a label listed twice, is an error (err set, result empty). `ranges` (may be empty)
// bins numeric or date labels into ranges of years; other labels with ranges are an error.
PeriodOrder order_periods(const std::vector<std::string>& labels,
                          const std::vector<std::string>& given,
                          const std::vector<Period>& ranges, std::string& err);

// The list of --period-order: labels separated by commas, or "@FILE" for one label a line.
// Throws DataError when the file cannot be read.
std::vector<std::string> read_period_order(const std::string& arg);

}  // namespace tf
