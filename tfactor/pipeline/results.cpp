// The result tables beside the trend engine's: the factors with their flags (trend.csv), the
// effort per period (periods.csv), long-term trends (longterm.csv), the weights
// (weights.csv), the locations (locations.csv) and the codes of the names (native/codes.csv).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "tfactor/pipeline/diagnose.h"
#include "tfactor/pipeline/flags.h"
#include "tfactor/pipeline/stages.h"
#include "toolkit/csvout.h"

namespace tf {

// These functions turn the state gathered in Run into CSV tables. The weights table is handed to a
// Byproduct whose callback holds run by reference, so run has to outlive it; results() later calls
// its finish(). periodcounts() has to come before results(), because it fills the period labels,
// axis values and record counts that results() reads. Within results() the flags worked out for
// trend.csv are used again for the long-term calls, so that table is written first. Large inputs
// are released once used, which makes this a single pass over the run.
void startweights(Run& run) {
  run.weightscsv = std::make_unique<Byproduct>(run.tmp / "weights.csv", [&run](tk::Out& o) {
    const Pool& names = run.d.samples;  // read only while the run goes on
    o.put("sample,neighbour,weight\n");
    char b[8];
    for (size_t k = 0; k < run.wrows.size(); ++k) {
      const Run::WRow& w = run.wrows[k];
      tk::csvname(o, names.at(w.s)), o.put(',');
      tk::csvname(o, names.at(w.n)), o.put(','), o.put(run.weighttext(k, b));
      o.endl();
    }
    run.wrows = {}, run.wtext = {};  // nothing else reads them
  });
}

// Renumbers periods and samples as the trend engine counts them, then turns the records into cell
// numbers for period_records(). Periods without a record are left out of plabels, px and pidx
// alike, which keeps the three in step.
void periodcounts(Run& run) {
  const Data& d = run.d;
  const Codes &cs = run.cs, &cp = run.cp;
  std::vector<uint8_t> used(d.periods.size(), 0);
  for (const auto& r : d.occ) used[r.p] = 1;
  for (uint32_t r = 0; r < cp.byrank.size(); ++r) {
    uint32_t p = cp.byrank[r];
    if (!used[p]) continue;
    run.plabels.push_back(d.periods.at(p));
    // The label is already pushed, so positions start at 1: the third used period gets 3, and
    // unused periods leave no gap. Otherwise the value comes from per.x, which is indexed by the
    // period's own number.
    run.px.push_back(run.per.by_position() ? double(run.plabels.size()) : run.per.x[p]);
  }
  // The trend engine's numbers: samples by its sample number (the samples of the weights in
  // code order), periods as plabels.
  std::vector<int64_t> eidx(d.samples.size(), -1);
  // Counts the samples that have weights, in code order; the others keep -1 in eidx.
  int64_t nsa = 0;
  for (uint32_t r = 0; r < cs.byrank.size(); ++r)
    if (run.inwts[cs.byrank[r]]) eidx[cs.byrank[r]] = nsa++;
  std::vector<int64_t> pidx(d.periods.size(), -1);
  // Walks byrank with the same test as the loop that filled plabels, so k is the period's index
  // there.
  for (uint32_t r = 0, k = 0; r < cp.byrank.size(); ++r)
    if (used[cp.byrank[r]]) pidx[cp.byrank[r]] = k++;
  // With 300 engine samples, a record of period 2 and sample 5 becomes 2 x 300 + 5 = 605. Repeats
  // of a cell are kept. The test for -1 comes before the casts, which would otherwise wrap to huge
  // numbers.
  std::vector<uint64_t> cell;  // period x samples + engine sample, of every record
  cell.reserve(d.occ.size());
  for (const auto& x : d.occ)
    if (eidx[x.s] >= 0 && pidx[x.p] >= 0) cell.push_back(uint64_t(pidx[x.p]) * uint64_t(nsa) + uint64_t(eidx[x.s]));
  run.precs = period_records(size_t(nsa), std::move(cell));
}

// Writes the tables in an order that matters: period statistics first, since the flags need their
// sample counts, then the flags, then the long-term calls that use both factors and flags.
void results(Run& run) {
  const Data& d = run.d;
  const Codes &cs = run.cs, &csp = run.csp, &cp = run.cp;
  const std::filesystem::path &tmp = run.tmp, &nat = run.nat;
  const std::vector<Run::Fac>& facs = run.facs;

  // The other result tables.
  auto ts = Run::clock::now();
  run.ticker.stage("results");
  const std::vector<std::string>& plabels = run.plabels;
  const std::vector<double>& px = run.px;
  Outcome& oc = run.oc;
  const Options& o = run.o;
  const size_t ntp = plabels.size();
  std::vector<float> tfv(facs.size());
  for (size_t k = 0; k < facs.size(); ++k) tfv[k] = facs[k].tf;
  const std::vector<PeriodStats> pstats =
      period_stats(plabels, size_t(run.enginesamples), run.precs, run.sampef, run.benchmarks, tfv);
  run.precs = {};
  // trend.csv: the engine's rows with their flags.
  std::vector<std::string> flagv(facs.size());
  {
    NewFile f(tmp / "trend.csv");
    f.out.put("species,period,tfactor,st_dev,count,spt,est,n_pos,n_098,flag\n");
    const std::string_view rows = run.trendbuf;
    size_t b = 0;
    for (size_t k = 0; k < facs.size(); ++k) {
      const Run::Fac& x = facs[k];
      // The factors lie species by species, ntp rows to a species, so k % ntp is the period: with
      // 8 periods, factor 19 is period index 3 of the third species. The test of ntp avoids a
      // division by zero.
      flagv[k] = flags({x.tf, x.sd, x.cnt, x.npos, x.n098}, ntp ? pstats[k % ntp].samples : 0,
                       o.min_records);
      // The row ends at the first line break outside quotes (a name may hold one).
      size_t e = b;
      // A doubled quote inside a quoted name flips inq twice and so leaves it as it was.
      for (bool inq = false; e < rows.size() && (inq || rows[e] != '\n'); ++e)
        if (rows[e] == '"') inq = !inq;
      // A row has to end in a line break, the last one too; running out of text means there are
      // fewer rows than factors.
      if (e >= rows.size()) throw std::runtime_error("trend.csv: rows and factors differ");
      f.out.put(rows.substr(b, e - b)), f.out.put(','), f.out.put(flagv[k]), f.out.endl();
      b = e + 1;
    }
    f.out.close();
    // Replaces the string instead of clearing it, as clear() would keep the memory. The view rows
    // must not be read after this.
    run.trendbuf = std::string();
  }
  {
    NewFile f(tmp / "periods.csv");
    write_periods(f.out, pstats);
    f.out.close();
  }
  oc.effort_warnings = effort_warnings(pstats);
  if (oc.haspct && oc.beware) oc.phi_warning = phi_warning(oc.pct, run.phi);
  std::vector<Run::Trend>& trends = run.trends;
  {
    NewFile f(tmp / "longterm.csv");
    tk::Out& w = f.out;
    w.put("species,periods,slope,slope_se,slope_p,change,first,last,change_z,change_p,trend,"
          "records,periods_used\n");
    // A missing value leaves the field empty, which differs from NA for a value that is not a
    // number. Both non-finite cases are caught before snprintf, whose spelling of them is
    // different.
    auto g6 = [&](const std::optional<double>& v) {
      if (!v) return;
      if (std::isnan(*v)) return w.put("NA");
      if (std::isinf(*v)) return w.put(*v > 0 ? "Inf" : "-Inf");
      char b[40];
      std::snprintf(b, sizeof b, "%.6g", *v);
      w.put(b);
    };
    // Without the test of ntp the step would be 0 and the loop would not end.
    for (size_t k = 0; ntp > 0 && k + ntp <= facs.size(); k += ntp) {
      std::vector<double> y(ntp), sd(ntp);
      std::vector<Cell> cells(ntp);
      std::vector<std::string> fl(ntp);
      for (size_t t = 0; t < ntp; ++t) {
        const Run::Fac& x = facs[k + t];
        y[t] = x.tf, sd[t] = x.sd;
        cells[t] = {x.tf, x.sd, x.cnt, x.npos, x.n098};
        fl[t] = flagv[k + t];
      }
      Longterm lt = longterm(px, y, sd);
      const Call c = call(lt, cells, fl, o.min_records);
      // The call's category is stored before lt is written and kept in trends. The chain below
      // picks one counter to raise, and a category it doesn't list counts as notrend.
      lt.trend = c.trend;
      (c.trend == "decrease"       ? oc.decrease
       : c.trend == "increase"     ? oc.increase
       : c.trend == "stable"       ? oc.stable
       : c.trend == "insufficient" ? oc.insufficient
                                   : oc.notrend)++;
      tk::csvname(w, facs[k].sp), w.put(','), tk::csvint(w, lt.periods), w.put(',');
      g6(lt.slope), w.put(','), g6(lt.slope_se), w.put(','), g6(lt.slope_p), w.put(',');
      g6(lt.change), w.put(','), tk::csvreal(w, lt.first, 3), w.put(',');
      tk::csvreal(w, lt.last, 3), w.put(','), g6(lt.change_z), w.put(','), g6(lt.change_p);
      w.put(','), w.put(lt.trend), w.put(','), tk::csvint(w, c.records), w.put(',');
      tk::csvint(w, c.periods_used), w.endl();
      trends.push_back({facs[k].sp, lt});
    }
    w.close();
  }
  run.weightscsv->finish();
  if (d.locations_given) {
    NewFile f(tmp / "locations.csv");
    f.out.put("sample,x,y\n");
    char b[40];
    for (uint32_t r = 0; r < cs.byrank.size(); ++r) {
      uint32_t s = cs.byrank[r];
      if (d.loc[s].line == 0) continue;
      tk::csvname(f.out, d.samples.at(s)), f.out.put(',');
      // to_chars without a precision gives the shortest text that reads back as the same value. It
      // adds no terminating zero, so the length comes from e.ptr.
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
