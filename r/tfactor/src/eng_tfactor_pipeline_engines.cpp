/*
 * Runs the distance, weight and trend engines over text files in the native folder, in which codes
 * stand for names. rundistances goes from locations and training pairs to weights.txt, while
 * givenweights writes that file from weights the user supplied. One of the two must come before
 * runtrend, which reads weights.txt with the occurrences and produces the main csv tables. They
 * share the Run, where the outcome, the weight rows and the period factors collect for the later
 * stages.
 */
#include "tfactor/pipeline/engines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

#include "distances/engine.h"
#include "tfactor/input/table.h"
#include "tfactor/pipeline/stages.h"
#include "toolkit/platform.h"
#include "toolkit/prompts.h"
#include "toolkit/records.h"
#include "toolkit/tokenise.h"
#include "trend/engine.h"
#include "weights/engine.h"

namespace tf {

// Finds a text of at most w characters that the engine's own reader turns back into v, else the
// nearest one that fits, and tells in `exact` which it was. With w 9, -123456.79 needs ten
// characters, so -123456.8 is returned and `exact` is false.
std::string coordtext(float v, size_t w, bool& exact) {
  auto reads = [](const std::string& t) { return tk::getnum(tk::word(t)); };
  // The longest form fits: a float near 3.4e38 has 39 digits in fixed notation, which with sign,
  // point and nine decimals makes 50 characters.
  char b[64];
  std::vector<std::string> cand;
  auto r = std::to_chars(b, b + sizeof b, v);
  cand.emplace_back(b, r.ptr);
  r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed);
  cand.emplace_back(b, r.ptr);
  for (int p = 0; p <= 9; ++p) {
    r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, p);
    cand.emplace_back(b, r.ptr);
    r = std::to_chars(b, b + sizeof b, v, std::chars_format::scientific, p);
    cand.emplace_back(b, r.ptr);
  }
  std::string best;
  double err = INFINITY;
  exact = false;
  for (std::string t : cand) {
    // A whole number is read as it stands; a point keeps it a decimal either way.
    if (t.size() > w) continue;
    float back = reads(t);
    // Zero and minus zero compare equal, so the sign is checked apart.
    if (back == v && std::signbit(back) == std::signbit(v)) {
      // The first exact text replaces any approximation, and after that only a shorter exact text
      // does.
      if (!exact || t.size() < best.size()) best = t;
      exact = true;
      continue;
    }
    // Approximations count only until an exact text is found; on equal error the earlier candidate
    // stays.
    if (!exact && std::fabs(double(back) - double(v)) < err) err = std::fabs(double(back) - v), best = t;
  }
  if (best.empty()) best.assign(1, '0');  // (assign: GCC 12 warns falsely on = "0" here)
  return best;
}

namespace {

// Runs an engine's computation f with the engines' capacities lifted (memory is the only
// bound); an engine's error becomes a DataError, its message after `stopped`.
template <class F>
auto engine(const char* stopped, F&& f) {
  // Only tk::Error is translated; other exceptions, such as a failed allocation, pass through
  // unchanged.
  try {
    return f();
  } catch (const tk::Error& e) {
    throw DataError("", 0, std::string(stopped) + e.what());
  }
}
constexpr int big = 1 << 30;  // a capacity above any count that fits in memory

// Counts flags that equal 1, so flag vectors must hold 0 or 1 and no other mark.
int64_t count(const std::vector<uint8_t>& v) { return int64_t(std::count(v.begin(), v.end(), 1)); }

}  // namespace

// Writes the engines' input, runs the distance engine and then the weights engine on its result,
// and reads the weights back into run.wrows. The order is fixed, since the second engine reads
// distances.txt.
void rundistances(Run& run) {
  const Options& o = run.o;
  const Data& d = run.d;
  Outcome& oc = run.oc;
  const Codes &cs = run.cs, &csp = run.csp;
  const std::vector<uint8_t>& placed = run.placed;
  const std::vector<Data::Pair>& train = run.train;
  const std::filesystem::path& nat = run.nat;
  std::vector<Run::WRow>& wrows = run.wrows;
  auto ts = Run::clock::now();
  run.ticker.stage("distances");
  int64_t nloc = 0;
  {
    NewFile f(nat / "locations.txt");
    // Goes through the samples in rank order; r is a rank and s the sample's index in the data.
    for (uint32_t r = 0; r < cs.byrank.size(); ++r) {
      uint32_t s = cs.byrank[r];
      if (!placed[s]) continue;
      bool ex1, ex2;
      std::string xt = coordtext(d.loc[s].x, 10, ex1), yt = coordtext(d.loc[s].y, 9, ex2);
      // A sample counts once even when both of its coordinates were rounded.
      if (!ex1 || !ex2) ++oc.coordinates_rounded;
      f.out.put(cs.code(s)), f.out.put(' '), f.out.put(xt), f.out.put(' '), f.out.put(yt);
      f.out.endl();
      ++nloc;
    }
    f.out.close();
  }
  // No more neighbours can be asked for than there are samples written: with 1000 asked and 300
  // written, 300 are used.
  oc.nearest = int(std::min<int64_t>(o.nearest, nloc));
  {
    // The block ends the life of these streams before distances.txt is opened again for the
    // weights engine.
    distances::Files f;
    tk::openin_utf8(tk::utf8(nat / "locations.txt"), f.locations);
    if (!tk::openout_utf8(tk::utf8(nat / "distances.txt"), f.distances)) throw std::runtime_error("cannot create distances.txt");
    distances::Settings s{oc.nearest, o.threads, {big}};
    engine("the engine stopped: ", [&] { return distances::compute(s, f, &run.ticker); });
  }
  run.info("distances " + plural(nloc, "sample", "samples") + ", " + std::to_string(oc.nearest) +
       " nearest each  " + secs(run.stage("distances", ts)));

  ts = Run::clock::now();
  run.ticker.stage("weights");
  {
    NewFile f(nat / "training.txt");
    for (const auto& p : train) {
      f.out.put(cs.code(p.s)), f.out.put(' '), f.out.put(csp.code(p.sp)), f.out.endl();
    }
    f.out.close();
  }
  // Marks each training sample once, however many species it has: the pairs (A, x), (A, y) and (B,
  // x) give 2 samples, so at most 2 neighbours are asked for.
  std::vector<uint8_t> ts_(d.samples.size(), 0);
  for (const auto& p : train) ts_[p.s] = 1;
  int64_t ntrain = count(ts_);
  oc.neighbours = int(std::min<int64_t>(o.neighbours, ntrain));
  {
    weights::Files f;
    tk::openin_utf8(tk::utf8(nat / "training.txt"), f.training);
    tk::openin_utf8(tk::utf8(nat / "distances.txt"), f.distances);
    if (!tk::openout_utf8(tk::utf8(nat / "similarity.txt"), f.similarity) ||
        !tk::openout_utf8(tk::utf8(nat / "weights.txt"), f.weights))
      throw std::runtime_error("cannot create the weight files");
    weights::Settings s{oc.neighbours, o.threads, {big, big, big}};
    engine("the weights engine stopped: ", [&] { return weights::compute(s, f, &run.ticker); });
  }
  // The weights as written, read back by their words.
  {
    tk::In in;
    tk::openin_utf8(tk::utf8(nat / "weights.txt"), in);
    tk::Word a, b, c;
    for (;;) {
      tk::Got g = tk::getd(in, a, b, c);
      if (g == tk::Got::end) break;
      // Only Got::end stops the loop; a read that yields nothing usable moves on to the next.
      if (g == tk::Got::none) continue;
      // The file holds codes, so each is turned into its name and then into its index among the
      // samples.
      std::string_view sa = run.fullname(a), sb = run.fullname(b);
      int64_t ks = d.samples.find(sa), kn = d.samples.find(sb);
      if (ks < 0 || kn < 0) continue;  // the message line of no recognised neighbours
      std::string_view ct = trim(c.view());
      // The weight stays text, so that weights.csv shows the digits the trend engine reads.
      wrows.push_back({uint32_t(ks), uint32_t(kn), std::string(ct)});
    }
  }
  run.info("weights   " + plural(ntrain, "sample", "samples") + ", " +
       std::to_string(oc.neighbours) + " neighbours each, " +
       plural(int64_t(wrows.size()), "weight", "weights") + "  " + secs(run.stage("weights", ts)));
}

// Takes the place of rundistances when weights were supplied, leaving the same two results:
// weights.txt for the trend engine and run.wrows for weights.csv.
void givenweights(Run& run) {
  const Data& d = run.d;
  const std::filesystem::path& nat = run.nat;
  const Codes& cs = run.cs;
  std::vector<Run::WRow>& wrows = run.wrows;
  NewFile f(nat / "weights.txt");
  for (const auto& w : d.wts) {
    f.out.put(cs.code(w.s)), f.out.put(' '), f.out.put(cs.code(w.n)), f.out.put(' ');
    f.out.put(w.text.substr(0, 9)), f.out.endl();
    // The same cut to nine characters as in the file, so that both show one value: 0.123456789
    // becomes 0.1234567 in each.
    wrows.push_back({w.s, w.n, w.text.substr(0, 9)});
  }
  f.out.close();
}

// Writes the occurrences and any exclusions, then runs the trend engine once; that one pass fills
// the native text files, the csv tables and, through a callback, run.facs. The counts in the
// outcome are those the engine reports.
void runtrend(Run& run) {
  const Data& d = run.d;
  Outcome& oc = run.oc;
  const Codes &cs = run.cs, &csp = run.csp, &cp = run.cp;
  const std::vector<uint32_t>& excl = run.excl;
  const std::filesystem::path &tmp = run.tmp, &nat = run.nat;
  const float phi = run.phi, blim = run.blim;
  const bool freqs = run.freqs;

  // The trend engine.
  auto ts = Run::clock::now();
  run.ticker.stage("trend");
  {
    NewFile f(nat / "occurrences.txt");
    for (const auto& r : d.occ) {
      f.out.put(cs.code(r.s)), f.out.put(' '), f.out.put(csp.code(r.sp)), f.out.put(' ');
      f.out.put(cp.code(r.p)), f.out.endl();
    }
    f.out.close();
  }
  // Tests whether a list was given, not its length, so an empty list still makes a file.
  if (d.exclude_given) {
    NewFile f(nat / "exclusions.txt");
    for (uint32_t k : excl) f.out.put(csp.code(k)), f.out.endl();
    f.out.close();
  }
  trend::Settings st;
  st.phi = phi, st.blim = blim, st.threads = run.o.threads;
  st.limits = {big, big, big, big, big, big};
  // These names serve twice: the streams below are opened by them and logdialogue receives them
  // for the log, so a change here reaches both.
  trend::Answers ans{"trend.log",   "occurrences.txt", "weights.txt", "",
                     "samples.txt", "frequencies.txt", "trends.txt"};
  if (d.exclude_given) ans.exc = "exclusions.txt";
  trend::Result to;
  std::vector<Run::Fac>& facs = run.facs;
  {
    trend::Files fl;
    auto create = [&](tk::Out& f, const std::string& n) {
      if (!tk::openout_utf8(tk::utf8(nat / n), f)) throw std::runtime_error("cannot create " + n);
    };
    create(fl.log, ans.log);
    tk::openin_utf8(tk::utf8(nat / ans.occ), fl.occ);
    tk::openin_utf8(tk::utf8(nat / ans.wgt), fl.wgt);
    if (d.exclude_given) {
      tk::openin_utf8(tk::utf8(nat / ans.exc), fl.exc);
      // The exclusions must be in the settings before compute is called.
      trend::readexcl(fl.exc, st.excl);
    }
    create(fl.stats, ans.stats);
    if (freqs) create(fl.freq, ans.freq);
    else fl.freq.discard();
    create(fl.trend, ans.trend);
    NewFile samples(tmp / "samples.csv"), effort(tmp / "effort.csv"), trendf(tmp / "trend.csv");
    // Stays null when frequencies are not wanted, and csv.freq is then null as well.
    std::unique_ptr<NewFile> freqf;
    if (freqs) freqf = std::make_unique<NewFile>(tmp / "frequencies.csv");
    samples.out.put("sample,no_spp,phi_in,alpha,wgt_n2,phi_out,spnum_in,spnum_out,iter\n");
    effort.out.put("sample,period,effort\n");
    trendf.out.put("species,period,tfactor,st_dev,count,spt,est,n_pos,n_098\n");
    if (freqf) freqf->out.put("sample,species,pres,freq,freq_1,sd_frq1,rank,rank_1\n");
    trend::Csv csv;
    // The engine knows only codes; this callback gives it the full names for the csv tables.
    csv.name = [&run](const tk::Word& w) { return run.fullname(w); };
    // Csv holds plain pointers to these local streams, which therefore have to outlive the compute
    // call.
    csv.samples = &samples.out, csv.effort = &effort.out, csv.trend = &trendf.out;
    csv.freq = freqf ? &freqf->out : nullptr;
    // Rows are kept in the order the engine reports them; results later cuts them into blocks of
    // consecutive periods, one block per species.
    csv.factor = [&](const tk::Word& sp, const tk::Word& tp, float f, float sd) {
      facs.push_back({std::string(run.fullname(sp)), std::string(run.fullname(tp)), f, sd});
    };
    fl.csv = &csv;
    trend::logdialogue(fl.log, ans, st);
    to = engine("the engine stopped: ", [&] { return trend::compute(st, fl, &run.ticker); });
    samples.out.close(), effort.out.close(), trendf.out.close();
    if (freqf) freqf->out.close();
  }
  oc.samples = to.nsa, oc.species = to.nsp, oc.periods = to.ntp, oc.observations = to.nobs;
  oc.weights = to.nwt, oc.exclusions = to.nexcl;
  oc.haspct = to.haspct, oc.pct = to.pct, oc.target = phi, oc.beware = to.beware;
  run.info("trend     " + plural(to.nsa, "sample", "samples") + ", " +
       plural(to.nsp, "species", "species") + ", " + plural(to.ntp, "period", "periods") + ", " +
       plural(to.nobs, "record", "records") + "  " + secs(run.stage("trend", ts)));
}

}  // namespace tf
