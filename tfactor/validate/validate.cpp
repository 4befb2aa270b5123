/*
 * Drives a whole validation: it loads the layout, builds the model once, sends each simulated
 * replicate through the full chain in a scratch folder, reads the calls back and scores them
 * together. The workers share the layout, the model and the weights frame without changing them,
 * and each fills its own element of reps; the counter and the progress callback are guarded by one
 * mutex. The CSV files are written after the last replicate, so a failure during the runs leaves
 * none behind.
 */
#include "tfactor/validate/validate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "toolkit/parallel.h"
#include "toolkit/platform.h"
#include "toolkit/records.h"
#include "tfactor/output/staging.h"
#include "tfactor/report/report.h"
#include "tfactor/validate/simulate.h"
#include "tfactor/input/table.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

// The calls of longterm.csv in a replicate's results, by species number.
void readcalls(const fs::path& dir, const std::unordered_map<std::string, uint32_t>& ix, val::Result& r) {
  // Needs r.trend and r.change already sized to the number of species, as validate does; a species
  // without a row keeps the empty call and NaN set there.
  Table t(tk::utf8(dir / "longterm.csv"));
  int cs = t.column("species"), ct = t.column("trend"), cc = t.column("change");
  while (t.next()) {
    auto it = ix.find(std::string(t.field(cs)));
    if (it == ix.end()) continue;
    r.trend[it->second] = std::string(t.field(ct));
    std::string_view c = trim(t.field(cc));
    // An empty cell must become NaN, since atof would make it 0, a valid change that would enter
    // the median.
    r.change[it->second] = c.empty() ? NAN : std::atof(std::string(c).c_str());
  }
}

// One output file, its text made in memory and put in place as a staged file.
template <class F>
void writefile(const std::string& folder, const std::string& name, F&& f) {
  std::string text;
  {
    tk::Out o(&text);
    f(o);
    o.close();
  }
  // Reached only when f has returned and the Out is closed, so a throw while writing commits
  // nothing.
  StagedFile(folder, name).commit(text);
}

}  // namespace

Validation validate(const ValidateOptions& o, const Console& con) {
  using clock = std::chrono::steady_clock;
  const auto t0 = clock::now();
  auto info = [&](const std::string& s) {
    if (!o.quiet && con.info) con.info(s);
  };
  if (o.replicates < 1) throw UsageError("--replicates must be 1 or more");
  // Written as a negation so that NaN is refused too. At 1 or above, the decliners' factor 1 -
  // change would be zero or negative.
  if (!(o.change > 0 && o.change < 1)) throw UsageError("--change must be above 0 and below 1");
  if (o.threads < 0) throw UsageError("--threads must be 0 or more");
  const fs::path out = tk::path_utf8(o.out.empty() ? o.results : o.out);
  // A new folder for the outputs is staged, as every folder tfactor writes; without one
  // the files join the results folder one staged file at a time.
  std::unique_ptr<Staging> staged;
  // A null `staged` stands for writing into the results folder; the choice of folder and the last
  // step below both depend on it.
  if (!o.out.empty()) staged = std::make_unique<Staging>(o.out, info);

  const val::Layout l = val::load(o.results);
  // Without records every sample would get zero visits, and without weights no species would have
  // an occupancy chance; either way each replicate would be empty.
  if (l.records.empty() || l.weights.empty()) throw DataError(o.results, 0, "no records or no weights to simulate on");
  const val::Model m = val::model(l, o.seed);
  std::unordered_map<std::string, uint32_t> ix;
  for (size_t j = 0; j < l.species.size(); ++j) ix[l.species[j]] = uint32_t(j);
  {
    // Marks the samples that have weights of their own. The others have no occupancy chances and
    // never appear in a replicate, so the message does not count them.
    std::vector<uint8_t> w(l.samples.size(), 0);
    for (const auto& x : l.weights) w[x.s] = 1;
    char b[64];
    std::snprintf(b, sizeof b, "%g", o.change);
    info("validate  " + std::to_string(std::count(w.begin(), w.end(), 1)) + " samples, " +
         std::to_string(m.nsp) + " species, " + std::to_string(m.ntp) + " periods; " +
         std::to_string(o.replicates) + " replicates, change " + b + " per period, seed " +
         std::to_string(o.seed));
  }

  // Built once and read by all runs at the same time, so it must stay unchanged and alive until
  // parfor returns. The cells take the weights as written, which avoids any rounding.
  Frame wf;
  wf.name = "weights of " + o.results;
  wf.columns = {"sample", "neighbour", "weight"};
  wf.cells.resize(3);
  for (const auto& w : l.weights) {
    wf.cells[0].push_back(l.samples[w.s]);
    wf.cells[1].push_back(l.samples[w.n]);
    wf.cells[2].push_back(w.text);
  }

  const fs::path scratch = tk::newfolder(fs::temp_directory_path(), "tfactor-validate-");
  if (scratch.empty()) throw std::runtime_error("cannot create a scratch folder");
  // Removes the scratch folder also when a later step throws. The error_code form keeps remove_all
  // from reporting failure by an exception inside the destructor.
  struct Gone {
    fs::path p;
    ~Gone() {
      std::error_code e;
      fs::remove_all(p, e);
    }
  } gone{scratch};

  // Sized before the workers start, so each can write its own element without a lock and nothing
  // is moved meanwhile.
  std::vector<val::Result> reps(size_t(o.replicates));
  std::mutex mu;
  int done = 0;
  auto tick = [&](int d) {
    std::lock_guard<std::mutex> g(mu);
    if (con.progress) con.progress("validate", d, o.replicates);
  };
  tick(0);
  int nw = o.threads > 0 ? o.threads : tk::ncpu();
  nw = std::max(1, std::min(nw, o.replicates));
  tk::parfor(o.replicates, 1, nw, [&](int b, int e, int) {
    for (int k = b; k < e; ++k) {
      // The data depend on the seed and k, not on which worker takes k, so the number of threads
      // does not alter them.
      val::Replicate rep = val::simulate(m, o.seed, k, o.change);
      val::Result& r = reps[size_t(k)];
      r.role = rep.role, r.truechange = rep.truechange;
      // Filled before the test for records: a replicate without any skips the run and keeps all
      // species uncalled. It still counts among the replicates but adds to no rate.
      r.trend.assign(size_t(m.nsp), std::string());
      r.change.assign(size_t(m.nsp), NAN);
      if (!rep.records.empty()) {
        Frame occ;
        occ.name = "replicate " + std::to_string(k + 1);
        occ.columns = {"sample", "species", "period"};
        occ.cells.resize(3);
        for (auto& c : occ.cells) c.reserve(rep.records.size());
        for (const auto& x : rep.records) {
          occ.cells[0].push_back(l.samples[x.s]);
          occ.cells[1].push_back(l.species[x.sp]);
          occ.cells[2].push_back(l.periods[x.p]);
        }
        // The frame now holds the records as names, so the numbered copy is released before the
        // long run.
        rep.records = {};
        Options ro;
        ro.out = tk::utf8(scratch / ("replicate-" + std::to_string(k + 1)));
        // The settings of the original run are reused, so the calls are tested under the same
        // rules. One thread per run is enough, as the replicates themselves run side by side.
        ro.phi = l.phi, ro.benchmark = l.benchmark, ro.min_records = l.min_records;
        ro.threads = 1, ro.quiet = true, ro.frequencies = 0;
        Console rc;
        // The inner run's own stage and counts are ignored; each of its reports repeats the number
        // of finished replicates. The lock is needed because other workers change `done`.
        rc.progress = [&](const std::string&, int64_t, int64_t) {
          std::lock_guard<std::mutex> g(mu);
          if (con.progress) con.progress("validate", done, o.replicates);
        };
        Frames fr;
        fr.occurrences = &occ, fr.weights = &wf;
        run(ro, rc, fr);
        readcalls(tk::path_utf8(ro.out), ix, r);
        std::error_code e2;
        // Deleting each folder once its calls are read limits the scratch space to about the runs
        // in progress. A failure is ignored here, as Gone clears the whole scratch folder later.
        fs::remove_all(tk::path_utf8(ro.out), e2);
      }
      int d;
      {
        std::lock_guard<std::mutex> g(mu);
        // The count is copied and the lock released before tick, which takes the same mutex;
        // calling tick inside this block would deadlock.
        d = ++done;
      }
      tick(d);
    }
  });

  Validation v;
  v.rows = val::score(m, reps);
  // rows[0] is the group `all`, by the order in which score returns its rows.
  v.verdict = val::verdict(v.rows[0]);
  const std::string folder = staged ? tk::utf8(staged->dir()) : o.results;
  writefile(folder, "validation.csv", [&](tk::Out& w) { val::write(w, v.rows); });
  writefile(folder, "validation_replicates.csv", [&](tk::Out& w) { val::write_replicates(w, m, reps); });
  // Comes after both files are written: the staged folder is committed complete, and the report of
  // the results folder is rebuilt with the new files in place.
  if (staged) staged->commit();
  else write_report(o.results);
  v.seconds = std::chrono::duration<double>(clock::now() - t0).count();

  info("");
  auto pct = [](const std::optional<double>& x) {
    // The dash is padded to five characters, the width of %5.2f, so the columns stay aligned when
    // a rate has no value.
    if (!x) return std::string("    -");
    char b[16];
    std::snprintf(b, sizeof b, "%5.2f", *x);
    return std::string(b);
  };
  info("group        stable  false  declines  increases  power-  power+");
  for (const auto& r : v.rows) {
    char b[64];
    std::snprintf(b, sizeof b, "%-12s %6lld", r.group.c_str(), (long long)r.stable_species);
    info(std::string(b) + "  " + pct(r.false_trend_rate) + "     " + pct(r.false_decline_rate) +
         "      " + pct(r.false_increase_rate) + "   " + pct(r.power_decline) + "   " +
         pct(r.power_increase));
  }
  info(v.verdict);
  char b[64];
  std::snprintf(b, sizeof b, "  %.2f s", v.seconds);
  info("Validation in " + tk::utf8(out / "validation.csv") + b);
  return v;
}

}  // namespace tf
