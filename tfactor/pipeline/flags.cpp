/*
 * Turns the counts and spread behind a time factor into flag text, then counts the empty texts
 * among its grounds for reporting or withholding a species' trend.
 */
#include "tfactor/pipeline/flags.h"

#include <cmath>
#include <stdexcept>

namespace tf {

std::string flags(const Cell& c, int64_t recorded, int min_records) {
  std::string f;
  auto add = [&](const char* s) { f += (f.empty() ? "" : ";"), f += s; };
  if (c.count < min_records) add("few_records");
  // The tests for a total above zero keep 0 >= 0 from marking an empty cell as saturated.
  if ((recorded > 0 && c.count >= recorded) || (c.n_pos > 0 && c.n_098 >= c.n_pos)) add("saturated");
  if (!std::isfinite(c.tf) || !std::isfinite(c.sd) || c.sd > unstable_multiple * c.tf) add("unstable");
  return f;
}

Call call(const Longterm& lt, const std::vector<Cell>& cells, const std::vector<std::string>& flags,
          int min_records) {
  if (cells.size() != flags.size()) throw std::invalid_argument("tf::call: cells and flags differ in length");
  Call r;
  for (size_t t = 0; t < cells.size(); ++t) {
    r.records += cells[t].count;
    r.periods_used += cells[t].count > 0;
    r.unflagged += flags[t].empty();
  }
  // Each condition withholds alone: counts 6, 5, 0 with min_records 10 pass on records but fail on
  // periods.
  r.trend = r.records < min_records || r.periods_used < 3 || r.unflagged < 2 ? "insufficient" : lt.trend;
  return r;
}

}  // namespace tf
