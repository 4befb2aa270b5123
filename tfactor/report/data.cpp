/*
 * Loads a results folder into one Results value, checking it on the way, and turns optional
 * numbers back into JSON. The period labels of the first species in trend.csv fix the order and
 * length of the per-period vectors, so that file is read before the samples and their effort.
 * Placing the periods on the x axis needs both run.json and those labels. Effort and locations
 * reach their samples through an index of names, built once the sample list is complete. Rows of
 * longterm.csv, effort.csv and locations.csv that name something unknown are passed over, while a
 * malformed number ends the load with a DataError.
 */
#include "tfactor/report/data.h"

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <unordered_map>

#include "toolkit/platform.h"
#include "tfactor/input/table.h"

namespace tf::report {

namespace {

// Field k of the current record as a number: "" is empty, NA (or NaN) not a number,
// Inf and -Inf infinities; anything else that is not wholly a decimal number is an error
// naming the file, line and column.
Num number(const Table& t, int k) {
  std::string_view s = trim(t.field(k));
  if (s.empty()) return std::nullopt;
  if (s == "NA" || s == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (s == "Inf") return std::numeric_limits<double>::infinity();
  if (s == "-Inf") return -std::numeric_limits<double>::infinity();
  double v = 0;
  auto r = tk::fromchars(s.data(), s.data() + s.size(), v);
  // The whole field must be consumed: "0.5.1" stops at the second point, so r.ptr falls short of
  // the end and the field is refused. The isfinite test leaves the exact words above as the only
  // way to give NaN or an infinity.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
    throw DataError(t.name(), t.line(),
                    "column " + t.header()[k] + ": not a number: '" + std::string(s) + "'");
  return v;
}

std::string path(const std::string& dir, const char* file) { return dir + "/" + file; }

bool exists(const std::string& p) { return std::ifstream(tk::path_utf8(p)).good(); }

// trend.csv: the periods from the first species' rows, then every species with the same
// periods in the same order.
void read_trend(const std::string& dir, Results& r) {
  Table t(path(dir, "trend.csv"));
  // The flag column is optional: find gives a negative index when the header lacks it, and each
  // flag is then stored empty.
  int csp = t.column("species"), cpe = t.column("period"), ctf = t.column("tfactor"),
      csd = t.column("st_dev"), cn = t.column("count"), cf = t.find("flag");
  size_t k = 0;  // period index of the current row within its species
  // Checks the species that has just ended. The first one is exempt because it defines the
  // periods. If it has two, a later species that ends after one row has k == 1 and is refused; a
  // row too many is caught in the loop instead.
  auto complete = [&] {
    if (r.species.size() > 1 && k != r.periods.size())
      throw DataError(t.name(), t.line(),
                      "species '" + r.species.back().name + "' has " + std::to_string(k) +
                          " periods, the first species " + std::to_string(r.periods.size()));
  };
  while (t.next()) {
    std::string_view name = t.field(csp), per = t.field(cpe);
    // A change of name starts a new species, so the rows of one species must stand together.
    if (r.species.empty() || name != r.species.back().name) {
      if (!r.species.empty()) complete();
      r.species.emplace_back();
      r.species.back().name = name;
      k = 0;
    }
    Species& s = r.species.back();
    // The first species appends its labels, and later ones are compared at position k, so the same
    // labels in another order are refused too.
    if (r.species.size() == 1) {
      r.periods.emplace_back(per);
    } else if (k >= r.periods.size() || per != r.periods[k]) {
      throw DataError(t.name(), t.line(),
                      "period '" + std::string(per) + "' of species '" + s.name + "' where " +
                          (k < r.periods.size() ? "'" + r.periods[k] + "'" : "no further period") +
                          " was expected");
    }
    // Each row adds one entry to all four vectors, which keeps index k the same period in each of
    // them and in r.periods.
    s.tf.push_back(number(t, ctf));
    s.sd.push_back(number(t, csd));
    s.count.push_back(number(t, cn));
    s.flag.emplace_back(cf >= 0 ? trim(t.field(cf)) : std::string_view());
    // One NA would turn the whole sum into NaN, so only finite counts are added.
    if (s.count.back() && std::isfinite(*s.count.back())) s.records += *s.count.back();
    ++k;
  }
  if (r.species.empty()) throw DataError(t.name(), 0, "no rows");
  // No further row follows the last species to trigger the check, so it is made here.
  complete();
}

void read_longterm(const std::string& dir, Results& r) {
  Table t(path(dir, "longterm.csv"));
  int csp = t.column("species"), cs = t.column("slope"), cp = t.column("slope_p"),
      cc = t.column("change"), ct = t.column("trend");
  // The keys are views of the names held in r.species, and the values point into it, so that
  // vector must not grow while the map is in use.
  std::unordered_map<std::string_view, Species*> by;  // species by name
  for (Species& s : r.species) by.emplace(s.name, &s);
  while (t.next()) {
    auto it = by.find(t.field(csp));
    if (it == by.end()) continue;  // a species trend.csv does not hold: nothing to show
    Species& s = *it->second;
    s.longterm = true;
    s.slope = number(t, cs);
    s.slope_p = number(t, cp);
    s.change = number(t, cc);
    s.trend = trim(t.field(ct));
  }
}

void read_samples(const std::string& dir, Results& r) {
  Table t(path(dir, "samples.csv"));
  int cs = t.column("sample"), cphi = t.column("phi_in"), ca = t.column("alpha"),
      cn = t.column("spnum_out");
  while (t.next()) {
    Sample s;
    s.name = t.field(cs);
    s.phi_in = number(t, cphi);
    s.alpha = number(t, ca);
    s.spnum_out = number(t, cn);
    // Sized here so that read_effort can assign by period index; a period without an effort row
    // stays empty.
    s.effort.assign(r.periods.size(), std::nullopt);
    r.samples.push_back(std::move(s));
  }
}

// effort.csv and locations.csv name samples of samples.csv; rows of other samples (or, in
// effort.csv, other periods) have nothing to colour and are passed over.
void read_effort(const std::string& dir, Results& r,
                 const std::unordered_map<std::string_view, size_t>& by) {
  Table t(path(dir, "effort.csv"));
  int cs = t.column("sample"), cp = t.column("period"), ce = t.column("effort");
  std::unordered_map<std::string_view, size_t> per;  // period index by label
  for (size_t k = 0; k < r.periods.size(); ++k) per.emplace(r.periods[k], k);
  while (t.next()) {
    auto i = by.find(t.field(cs));
    auto k = per.find(t.field(cp));
    // Parsed before the names are looked up, so a malformed effort is an error even in a row that
    // would be passed over.
    Num v = number(t, ce);
    if (i != by.end() && k != per.end()) r.samples[i->second].effort[k->second] = v;
  }
}

void read_locations(const std::string& dir, Results& r,
                    const std::unordered_map<std::string_view, size_t>& by) {
  std::string p = path(dir, "locations.csv");
  if (!exists(p)) return;
  r.locations = true;
  Table t(p);
  int cs = t.column("sample"), cx = t.column("x"), cy = t.column("y");
  while (t.next()) {
    Num x = number(t, cx), y = number(t, cy);
    auto i = by.find(t.field(cs));
    if (i == by.end() || !x || !y || !std::isfinite(*x) || !std::isfinite(*y)) continue;
    Sample& s = r.samples[i->second];
    // A sample listed twice is counted once, but its coordinates come from the last usable row.
    if (!s.located) ++r.located;
    s.located = true;
    s.x = *x;
    s.y = *y;
  }
}

// periods.csv and validation.csv, written by newer runs and by tfactor validate: optional.
void read_periods(const std::string& dir, Results& r) {
  std::string p = path(dir, "periods.csv");
  if (!exists(p)) return;
  Table t(p);
  int cp = t.column("period"), cs = t.column("samples"), cr = t.column("records"),
      cm = t.column("mean_effort"), cd = t.column("median_effort"), cb = t.column("benchmark_tfactor");
  while (t.next())
    r.periodstats.push_back({std::string(t.field(cp)), number(t, cs), number(t, cr), number(t, cm),
                             number(t, cd), number(t, cb)});
}

void read_validation(const std::string& dir, Results& r) {
  std::string p = path(dir, "validation.csv");
  if (!exists(p)) return;
  Table t(p);
  const char* cols[] = {"replicates",         "stable_species",      "false_trend_rate",
                        "false_decline_rate", "false_increase_rate", "power_decline",
                        "power_increase",     "true_change",         "estimated_change"};
  int cg = t.column("group"), c[9];
  for (int k = 0; k < 9; ++k) c[k] = t.column(cols[k]);
  while (t.next()) {
    ValRow v;
    v.group = t.field(cg);
    // The order must match cols, since position k ties a column to its field: c[3] is the column
    // false_decline_rate and f[3] points at that member of v.
    Num* f[9] = {&v.replicates,     &v.stable_species,      &v.false_trend_rate,
                 &v.false_decline_rate, &v.false_increase_rate, &v.power_decline,
                 &v.power_increase, &v.true_change,         &v.estimated_change};
    for (int k = 0; k < 9; ++k) *f[k] = number(t, c[k]);
    r.validation.push_back(std::move(v));
  }
}

void read_run(const std::string& dir, Results& r) {
  std::string p = path(dir, "run.json");
  std::ifstream in(tk::path_utf8(p), std::ios::binary);
  if (!in) throw DataError(p, 0, "cannot open the file");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    r.run = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw DataError(p, 0, std::string("not valid JSON: ") + e.what());
  }
  // Valid JSON such as [1, 2] is refused here because the values are later looked up by key.
  if (!r.run.is_object()) throw DataError(p, 0, "not a JSON object");
}

// Integer period labels are placed by their value, others by their position 1, 2, ...
void place_periods(Results& r) {
  const auto& pn = r.run.find("periods_numeric");
  bool numeric = true;
  std::vector<double> v;
  for (const std::string& s : r.periods) {
    long long x = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), x);
    // One label that is not wholly an integer decides for all: "1990-99" leaves "-99" unread, and
    // an empty or overflowing label fails too. A value is still pushed, so v keeps one entry per
    // period.
    if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size()) numeric = false;
    v.push_back(double(x));
  }
  // The setting can only turn numeric placement off; true does not make a number of a label such
  // as "early".
  if (pn != r.run.end() && pn->is_boolean()) numeric = numeric && pn->get<bool>();
  // A run that states its periods' values (numbers, dates, ranges) places them by those.
  const auto& pv = r.run.find("period_values");
  // The list counts only when it holds exactly one number per period, and it then overrides the
  // decision above. Labels "1990-1999" and "2000-2009" with the values 1994.5 and 2004.5 are
  // placed at those two points.
  if (pv != r.run.end() && pv->is_array() && pv->size() == r.periods.size() &&
      std::all_of(pv->begin(), pv->end(), [](const nlohmann::json& x) { return x.is_number(); })) {
    for (size_t k = 0; k < v.size(); ++k) v[k] = (*pv)[k].get<double>();
    numeric = true;
  }
  r.numeric = numeric;
  for (size_t k = 0; k < r.periods.size(); ++k) r.px.push_back(numeric ? v[k] : double(k + 1));
}

}  // namespace

nlohmann::json to_json(const Num& v) {
  // JSON has no number for NaN or the infinities, hence the strings; null is kept for an empty
  // field.
  if (!v) return nullptr;
  if (std::isnan(*v)) return "NA";
  if (std::isinf(*v)) return *v < 0 ? "-Inf" : "Inf";
  // Whole numbers as integers, so that they read "47" as in the file and in JavaScript.
  if (*v == std::trunc(*v) && std::fabs(*v) < 9e15) return static_cast<int64_t>(*v);
  return *v;
}

Results load(const std::string& dir) {
  Results r;
  read_run(dir, r);
  read_trend(dir, r);
  place_periods(r);
  read_longterm(dir, r);
  read_samples(dir, r);
  // The keys view names inside r.samples, so the index is built only when that vector has stopped
  // growing. If two samples share a name, emplace keeps the first.
  std::unordered_map<std::string_view, size_t> by;  // sample index by name
  for (size_t i = 0; i < r.samples.size(); ++i) by.emplace(r.samples[i].name, i);
  read_effort(dir, r, by);
  read_locations(dir, r, by);
  read_periods(dir, r);
  read_validation(dir, r);
  return r;
}

}  // namespace tf::report
