/*
 * Pools the called species of a range of replicates into counts, then into shares and medians, and
 * prints them as CSV. Both score and write_replicates go through group: the first over all
 * replicates with four species masks, the second over one replicate at a time with a mask of ones.
 * An empty optional travels from share or median to an empty CSV field, so a rate with nothing to
 * divide by stays distinct from a rate of zero.
 */
#include "tfactor/validate/score.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "toolkit/csvout.h"
#include "tfactor/pipeline/diagnose.h"

namespace tf::val {

namespace {

std::optional<double> share(int64_t k, int64_t n) {
  if (n == 0) return std::nullopt;
  return double(k) / double(n);
}

// Takes its own copy because it sorts. An even count gives the mean of the two middle values: 1,
// 2, 4, 8 gives 3.
std::optional<double> median(std::vector<double> v) {
  if (v.empty()) return std::nullopt;
  std::sort(v.begin(), v.end());
  const size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// An empty trend or any other word is no call, so group leaves that species out of numerators and
// denominators alike.
bool called(const std::string& t) { return t == "increase" || t == "decrease" || t == "stable"; }

// Covers the replicates from `from` up to but not including `to`; `in` is indexed by species
// number, like the vectors of Result.
Row group(const std::string& name, const std::vector<uint8_t>& in, const std::vector<Result>& reps,
          size_t from, size_t to) {
  Row r;
  r.group = name;
  r.replicates = int(to - from);
  int64_t dn = 0, up = 0, decl = 0, decl_dn = 0, incr = 0, incr_up = 0;
  std::vector<double> tc, ec;
  for (size_t k = from; k < to; ++k) {
    const Result& x = reps[k];
    for (size_t j = 0; j < x.role.size(); ++j) {
      if (!in[j] || !called(x.trend[j])) continue;
      if (x.role[j] == 0) {
        ++r.stable_species;
        dn += x.trend[j] == "decrease", up += x.trend[j] == "increase";
      } else if (x.role[j] < 0) {
        ++decl, decl_dn += x.trend[j] == "decrease";
        // Both values are pushed together or not at all, so the two medians describe the same
        // species. A decliner without a finite change still counts in the power above.
        if (std::isfinite(x.truechange[j]) && std::isfinite(x.change[j]))
          tc.push_back(x.truechange[j]), ec.push_back(x.change[j]);
      } else {
        ++incr, incr_up += x.trend[j] == "increase";
      }
    }
  }
  // Shares of pooled counts, not means of per-replicate rates. With 20 stable species called, 3
  // decrease and 1 increase give 0.20, 0.15 and 0.05.
  r.false_trend_rate = share(dn + up, r.stable_species);
  r.false_decline_rate = share(dn, r.stable_species);
  r.false_increase_rate = share(up, r.stable_species);
  r.power_decline = share(decl_dn, decl);
  r.power_increase = share(incr_up, incr);
  r.true_change = median(tc);
  r.estimated_change = median(ec);
  return r;
}

void put(tk::Out& o, const std::optional<double>& v) {
  if (!v) return;
  char b[32];
  std::snprintf(b, sizeof b, "%.4f", *v);
  o.put(b);
}

void line(tk::Out& o, const Row& r, bool named) {
  if (named) tk::csvname(o, r.group), o.put(',');
  tk::csvint(o, r.replicates), o.put(','), tk::csvint(o, r.stable_species), o.put(',');
  put(o, r.false_trend_rate), o.put(','), put(o, r.false_decline_rate), o.put(',');
  put(o, r.false_increase_rate), o.put(','), put(o, r.power_decline), o.put(',');
  put(o, r.power_increase), o.put(','), put(o, r.true_change), o.put(',');
  put(o, r.estimated_change), o.endl();
}

// Starts after the first column, which each writer puts in front itself. The order must match the
// order of the fields in line.
const char* columns =
    "replicates,stable_species,false_trend_rate,false_decline_rate,false_increase_rate,"
    "power_decline,power_increase,true_change,estimated_change\n";

}  // namespace

std::vector<Row> score(const Model& m, const std::vector<Result>& reps) {
  const size_t nsp = size_t(m.nsp);
  const double med = median(std::vector<double>(m.records.begin(), m.records.end())).value_or(0);
  std::vector<uint8_t> all(nsp, 1), rare(nsp), common(nsp), grew(nsp);
  for (size_t j = 0; j < nsp; ++j) {
    // Strictly below, so ties with the median are common: records of 2, 4, 4, 9 have median 4 and
    // just the first species is rare.
    rare[j] = double(m.records[j]) < med;
    common[j] = !rare[j];
    // Doubling avoids a division: 3 of 6 records is not more than half, and a species without
    // records gives 0 > 0 and stays out.
    grew[j] = 2 * m.grew_records[j] > m.records[j];
  }
  return {group("all", all, reps, 0, reps.size()), group("rare", rare, reps, 0, reps.size()),
          group("common", common, reps, 0, reps.size()),
          group("effort_grew", grew, reps, 0, reps.size())};
}

void write(tk::Out& o, const std::vector<Row>& rows) {
  o.put("group,"), o.put(columns);
  for (const Row& r : rows) line(o, r, true);
}

void write_replicates(tk::Out& o, const Model& m, const std::vector<Result>& reps) {
  std::vector<uint8_t> all(size_t(m.nsp), 1);
  o.put("replicate,"), o.put(columns);
  for (size_t k = 0; k < reps.size(); ++k) {
    Row r = group("all", all, reps, k, k + 1);
    tk::csvint(o, int64_t(k + 1)), o.put(',');
    line(o, r, false);
  }
}

std::string verdict(const Row& a) {
  return validation_verdict(a.replicates, a.false_trend_rate, a.false_decline_rate,
                            a.false_increase_rate, a.power_decline, a.power_increase);
}

}  // namespace tf::val
