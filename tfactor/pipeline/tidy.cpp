/*
 * Reshapes a run's Data and looks for trouble in it. arrange_periods changes the Data in place:
 * periods are merged and renumbered, records remapped or dropped. possible_duplicates and
 * thin_periods take it as const and count its records, so their figures depend on whether they run
 * before or after that step. excel_marks stands apart and rewrites CSV files on disk.
 */
#include "tfactor/pipeline/tidy.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unordered_map>

#include "tfactor/pipeline/console.h"
#include "toolkit/platform.h"
#include "toolkit/sorts.h"
#include "tfactor/input/text.h"

namespace tf {

Periods arrange_periods(const Options& o, Data& d) {
  std::vector<std::string> given = o.period_labels;
  for (std::string& g : given) g = nfc(trim(g));
  if (given.empty() && !o.period_order.empty()) {
    given = read_period_order(o.period_order);
    if (given.empty()) throw UsageError("--period-order lists no period");
  }
  std::vector<Period> ranges;
  if (!o.periods.empty()) {
    std::string err;
    ranges = parse_periods(o.periods, err);
    if (ranges.empty()) throw UsageError("--periods: " + err);
  }
  if (!given.empty() && !ranges.empty())
    throw UsageError("--period-order and --periods exclude each other");
  std::vector<std::string> labels(d.periods.size());
  for (size_t k = 0; k < labels.size(); ++k) labels[k] = d.periods.at(uint32_t(k));
  std::string err;
  PeriodOrder po = order_periods(labels, given, ranges, err);
  if (!err.empty()) {
    // The start of the message decides who is blamed: the option's list or the records file.
    // Rewording that message in order_periods would turn a usage error into a data error.
    if (err.rfind("--period-order lists", 0) == 0) throw UsageError(err);
    throw DataError(o.occurrences.empty() ? "occurrences" : o.occurrences, 0, err);
  }
  Periods ps;
  ps.kind = po.kind, ps.order = po.order, ps.x = po.x;
  Pool merged;
  for (const std::string& l : po.labels) merged.add(l);
  std::vector<Data::Occ> kept;
  kept.reserve(d.occ.size());
  for (Data::Occ r : d.occ) {
    // po.of maps an old period number to its new one. With po.of = {0, 0, -1}, records of old
    // periods 0 and 1 both move to 0, and a record of period 2 is dropped and counted in outside.
    int64_t p = po.of[r.p];
    if (p < 0) {
      ++ps.outside;
      continue;
    }
    r.p = uint32_t(p);
    kept.push_back(r);
  }
  d.occ.swap(kept);
  d.periods = std::move(merged);
  return ps;
}

std::string name_key(const std::string& name) {
  std::vector<std::string_view> w;
  std::string_view s = name;
  for (size_t b = 0; b < s.size();) {
    size_t e = s.find_first_of(" \t", b);
    if (e == std::string_view::npos) e = s.size();
    // A run of blanks gives e == b and adds no word, so w holds no empty view and the [0] and
    // back() tests below are valid.
    if (e > b) w.push_back(s.substr(b, e - b));
    b = e + 1;
  }
  static const char* const ranks[] = {"subsp.", "ssp.", "var.", "subvar.", "f.", "fo.", "forma",
                                      "subf.", "cv.", "agg.", "s.l.", "s.str."};
  auto rank = [](std::string_view x) {
    for (const char* r : ranks)
      if (x == r) return true;
    return false;
  };
  std::string key;
  auto keep = [&](std::string_view x) { key += (key.empty() ? "" : " ") + std::string(x); };
  size_t i = 0;
  if (i < w.size()) keep(w[i++]);
  // The epithet: the second word, unless it reads as an authority ("(L.)", "L.", "Mill.").
  if (i < w.size() && w[i][0] != '(' && w[i].back() != '.' && !rank(w[i])) keep(w[i++]);
  for (; i < w.size(); ++i)
    if (rank(w[i])) {
      keep(w[i]);
      if (i + 1 < w.size()) keep(w[++i]);
    }
  return casefold(key);
}

NamePairs possible_duplicates(const Data& d, size_t most) {
  NamePairs out;
  const size_t n = d.species.size();
  std::vector<int64_t> records(n, 0);
  for (const auto& r : d.occ) ++records[r.sp];
  std::unordered_map<std::string, uint32_t> first;  // key -> first name of it
  for (uint32_t k = 0; k < n; ++k) {
    // emplace leaves an existing entry alone, so the map keeps the lowest number of each key.
    // Three names with one key thus give two pairs, both against the first name.
    auto [it, fresh] = first.emplace(name_key(d.species.at(k)), k);
    if (fresh) continue;
    ++out.count;
    uint32_t a = it->second;
    if (out.first.size() < most)
      out.first.push_back({d.species.at(a), d.species.at(k), records[a], records[k]});
  }
  return out;
}

std::string thin_periods(const Data& d) {
  std::vector<uint64_t> ps;  // period and species of every record
  ps.reserve(d.occ.size());
  // With the period in the high half, sorting groups records by period and puts equal species side
  // by side. A value unlike its predecessor is therefore a species new to that period.
  for (const auto& r : d.occ) ps.push_back(uint64_t(r.p) << 32 | r.sp);
  tk::radix(ps);
  std::vector<int64_t> recs(d.periods.size(), 0), spp(d.periods.size(), 0);
  for (size_t k = 0; k < ps.size(); ++k) {
    uint32_t p = uint32_t(ps[k] >> 32);
    ++recs[p];
    if (k == 0 || ps[k] != ps[k - 1]) ++spp[p];
  }
  std::vector<double> ratio;
  // Periods without records are left out, which avoids 0/0 and keeps them out of the count m as
  // well.
  for (size_t p = 0; p < recs.size(); ++p)
    if (spp[p] > 0) ratio.push_back(double(recs[p]) / double(spp[p]));
  if (ratio.empty()) return "";
  std::sort(ratio.begin(), ratio.end());
  size_t m = ratio.size();
  double median = m % 2 ? ratio[m / 2] : (ratio[m / 2 - 1] + ratio[m / 2]) / 2;
  std::string why;
  if (m > 50) why = std::to_string(m) + " periods";
  if (median < 5) {
    char b[96];
    std::snprintf(b, sizeof b, "%sthe median period holds %.1f records per species recorded in it",
                  why.empty() ? "" : "; ", median);
    why += b;
  }
  if (why.empty()) return "";
  return why + ": factors of periods this thin are unstable; --periods bins them into ranges "
               "(1970:2024:10, say)";
}

void excel_marks(const std::string& dir) {
  namespace fs = std::filesystem;
  for (const auto& e : fs::directory_iterator(tk::path_utf8(dir))) {
    if (!e.is_regular_file() || e.path().extension() != ".csv") continue;
    fs::path part = e.path();
    // "a.csv" becomes "a.csv.part" in the same directory. Its extension is then ".part", so the
    // loop skips it should the iterator come across it.
    part += ".part";
    {
      std::ifstream in(e.path(), std::ios::binary);
      std::ofstream f(part, std::ios::binary);
      f << "\xEF\xBB\xBF";
      // Inserting an empty stream buffer sets failbit on f, and the check below would then report
      // a failed write for an empty CSV.
      if (fs::file_size(e.path()) > 0) f << in.rdbuf();  // streamed: the files can be large
      if (!f.flush()) throw std::runtime_error("cannot write " + tk::utf8(part));
    }
    fs::rename(part, e.path());
  }
}

}  // namespace tf
