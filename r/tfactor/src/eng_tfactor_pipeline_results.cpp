// The result tables beside the trend engine's: long-term trends (longterm.csv), the weights
// (weights.csv), the locations (locations.csv) and the codes of the names (native/codes.csv).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "tfactor/pipeline/stages.h"
#include "toolkit/csvout.h"

namespace tf {

// Needs the factors from runtrend and the weight rows from whichever weight stage ran. Besides
// writing tables it fills run.plabels, run.px and run.trends, which run.json and the summary use
// afterwards.
void results(Run& run) {
  const Data& d = run.d;
  const Codes &cs = run.cs, &csp = run.csp, &cp = run.cp;
  const std::filesystem::path &tmp = run.tmp, &nat = run.nat;
  const bool pnum = run.pnum;
  const std::vector<long long>& pvalues = run.pvalues;
  const std::vector<Run::Fac>& facs = run.facs;
  const std::vector<Run::WRow>& wrows = run.wrows;

  // The other result tables.
  auto ts = Run::clock::now();
  run.ticker.stage("results");
  std::vector<std::string>& plabels = run.plabels;
  std::vector<double>& px = run.px;
  // Only periods that still have records count, since ntp below must equal the number of periods
  // each species has in facs.
  std::vector<uint8_t> used(d.periods.size(), 0);
  for (const auto& r : d.occ) used[r.p] = 1;
  for (uint32_t r = 0; r < cp.byrank.size(); ++r) {
    uint32_t p = cp.byrank[r];
    if (!used[p]) continue;
    plabels.push_back(d.periods.at(p));
    // The x value is the period's own number, or else its position from 1: "early" and "late" get
    // 1 and 2, as the label has already been added. pvalues is indexed by rank, not by period.
    px.push_back(pnum ? double(pvalues[r]) : double(plabels.size()));
  }
  std::vector<Run::Trend>& trends = run.trends;
  {
    NewFile f(tmp / "longterm.csv");
    tk::Out& w = f.out;
    w.put("species,periods,slope,slope_se,slope_p,change,first,last,change_z,change_p,trend\n");
    size_t ntp = plabels.size();
    // Writes an optional number with six significant digits; a missing value leaves the field
    // empty.
    auto g6 = [&](const std::optional<double>& v) {
      if (!v) return;
      if (std::isnan(*v)) return w.put("NA");
      if (std::isinf(*v)) return w.put(*v > 0 ? "Inf" : "-Inf");
      char b[40];
      std::snprintf(b, sizeof b, "%.6g", *v);
      w.put(b);
    };
    // Takes facs in blocks of ntp rows: with 3 periods, rows 0 to 2 are the first species and 3 to
    // 5 the second. The test for ntp above 0 prevents an endless loop, as k would never advance,
    // and an incomplete last block is not read.
    for (size_t k = 0; ntp > 0 && k + ntp <= facs.size(); k += ntp) {
      std::vector<double> y(ntp), sd(ntp);
      for (size_t t = 0; t < ntp; ++t) y[t] = facs[k + t].tf, sd[t] = facs[k + t].sd;
      Longterm lt = longterm(px, y, sd);
      tk::csvname(w, facs[k].sp), w.put(','), tk::csvint(w, lt.periods), w.put(',');
      g6(lt.slope), w.put(','), g6(lt.slope_se), w.put(','), g6(lt.slope_p), w.put(',');
      g6(lt.change), w.put(','), tk::csvreal(w, lt.first, 3), w.put(',');
      tk::csvreal(w, lt.last, 3), w.put(','), g6(lt.change_z), w.put(','), g6(lt.change_p);
      w.put(','), w.put(lt.trend), w.endl();
      // Kept with the species name for the steepest trends in the summary.
      trends.push_back({facs[k].sp, lt});
    }
    w.close();
  }
  {
    NewFile f(tmp / "weights.csv");
    f.out.put("sample,neighbour,weight\n");
    for (const auto& w : wrows) {
      tk::csvname(f.out, d.samples.at(w.s)), f.out.put(',');
      tk::csvname(f.out, d.samples.at(w.n)), f.out.put(','), f.out.put(w.text), f.out.endl();
    }
    f.out.close();
  }
  if (d.locations_given) {
    NewFile f(tmp / "locations.csv");
    f.out.put("sample,x,y\n");
    char b[40];
    for (uint32_t r = 0; r < cs.byrank.size(); ++r) {
      uint32_t s = cs.byrank[r];
      if (d.loc[s].line == 0) continue;
      tk::csvname(f.out, d.samples.at(s)), f.out.put(',');
      // Writes the shortest text that reads back as the same float, not the text fitted to the
      // engine's field widths in locations.txt.
      auto e = std::to_chars(b, b + sizeof b, d.loc[s].x);
      f.out.put(std::string_view(b, size_t(e.ptr - b))), f.out.put(',');
      e = std::to_chars(b, b + sizeof b, d.loc[s].y);
      f.out.put(std::string_view(b, size_t(e.ptr - b))), f.out.endl();
    }
    f.out.close();
  }
  {
    NewFile f(nat / "codes.csv");
    f.out.put("kind,code,name\n");
    // Lists the names in code order, without the filter for unused periods applied above, so
    // codes.csv can translate the native files.
    auto put = [&](const char* kind, const Codes& c, const Pool& p) {
      for (uint32_t r = 0; r < c.byrank.size(); ++r) {
        f.out.put(kind), f.out.put(','), f.out.put(c.code(c.byrank[r])), f.out.put(',');
        tk::csvname(f.out, p.at(c.byrank[r])), f.out.endl();
      }
    };
    put("sample", cs, d.samples);
    put("species", csp, d.species);
    put("period", cp, d.periods);
    f.out.close();
  }
  run.stage("results", ts);
}

}  // namespace tf
