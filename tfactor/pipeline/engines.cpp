#include "tfactor/pipeline/engines.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "distances/engine.h"
#include "tfactor/input/table.h"
#include "tfactor/pipeline/byproduct.h"
#include "tfactor/pipeline/stages.h"
#include "toolkit/literal.h"
#include "toolkit/parallel.h"
#include "toolkit/platform.h"
#include "toolkit/prompts.h"
#include "toolkit/records.h"
#include "toolkit/tokenise.h"
#include "trend/engine.h"
#include "weights/engine.h"

namespace tf {

std::string coordtext(float v, size_t w, bool& exact, float& got) {
  auto reads = [](const std::string& t) { return tk::getnum(tk::word(t)); };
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
  got = 0;
  for (std::string t : cand) {
    // A whole number is read as it stands; a point keeps it a decimal either way.
    if (t.size() > w) continue;
    float back = reads(t);
    if (back == v && std::signbit(back) == std::signbit(v)) {
      if (!exact || t.size() < best.size()) best = t, got = back;
      exact = true;
      continue;
    }
    if (!exact && std::fabs(double(back) - double(v)) < err)
      err = std::fabs(double(back) - v), best = t, got = back;
  }
  if (best.empty()) best.assign(1, '0'), got = reads(best);  // (assign: GCC 12 warns falsely on = "0")
  return best;
}

namespace {

// Runs an engine's computation f with the engines' capacities lifted (memory is the only
// bound); an engine's error becomes a DataError, its message after `stopped`.
template <class F>
auto engine(const char* stopped, F&& f) {
  try {
    return f();
  } catch (const tk::Error& e) {
    throw DataError("", 0, std::string(stopped) + e.what());
  }
}
// Each name's word, by name number: what reading the name's code from a file gives.
std::vector<tk::Word> words(const Codes& c) {
  std::vector<tk::Word> w(c.rank.size());
  for (size_t k = 0; k < w.size(); ++k) w[k] = tk::word(c.code(uint32_t(k)));
  return w;
}

constexpr int big = 1 << 30;  // a capacity above any count that fits in memory

int64_t count(const std::vector<uint8_t>& v) { return int64_t(std::count(v.begin(), v.end(), 1)); }

}  // namespace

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
  // The coordinates' texts on the workers, in rank order, and what reading them back gives:
  // the engine takes the placed samples in memory, the location file is a by-product.
  const int nr = int(cs.byrank.size());
  std::vector<std::string> xt(static_cast<size_t>(nr)), yt(static_cast<size_t>(nr));
  std::vector<float> xb(static_cast<size_t>(nr)), yb(static_cast<size_t>(nr));  // read back as
  std::vector<uint8_t> rounded(size_t(nr), 0);
  tk::parfor(nr, 1024, tk::workers(), [&](int b, int e, int) {
    for (int r = b; r < e; ++r) {
      uint32_t s = cs.byrank[size_t(r)];
      if (!placed[s]) continue;
      bool ex1, ex2;
      xt[size_t(r)] = coordtext(d.loc[s].x, 10, ex1, xb[size_t(r)]);
      yt[size_t(r)] = coordtext(d.loc[s].y, 9, ex2, yb[size_t(r)]);
      rounded[size_t(r)] = !ex1 || !ex2;
    }
  });
  std::vector<tk::Word> lw;  // the placed samples' words, ascending (codes in rank order)
  std::vector<float> le, ln;
  for (int r = 0; r < nr; ++r) {
    uint32_t s = cs.byrank[size_t(r)];
    if (!placed[s]) continue;
    oc.coordinates_rounded += rounded[size_t(r)];
    lw.push_back(tk::word(cs.code(s)));
    le.push_back(xb[size_t(r)]), ln.push_back(yb[size_t(r)]);
  }
  const int64_t nloc = int64_t(lw.size());
  {
    Byproduct locf(nat / "locations.txt", [&](tk::Out& f) {
      for (int r = 0; r < nr; ++r) {
        uint32_t s = cs.byrank[size_t(r)];
        if (!placed[s]) continue;
        f.put(cs.code(s)), f.put(' '), f.put(xt[size_t(r)]), f.put(' '), f.put(yt[size_t(r)]), f.endl();
      }
    });
    oc.nearest = int(std::min<int64_t>(o.nearest, nloc));
    distances::Files f;
    distances::Locations lm{lw.data(), le.data(), ln.data(), int(nloc)};
    if (tk::literal) tk::openin_utf8(tk::utf8(nat / "locations.txt"), f.locations);
    else f.mem = &lm;
    if (!tk::openout_utf8(tk::utf8(nat / "distances.txt"), f.distances)) throw std::runtime_error("cannot create distances.txt");
    f.pairs = &run.dpairs;
    distances::Settings s{oc.nearest, o.threads, {big}};
    engine("the engine stopped: ", [&] { return distances::compute(s, f, &run.ticker); });
    locf.finish();
  }
  run.info("distances " + plural(nloc, "sample", "samples") + ", " + std::to_string(oc.nearest) +
       " nearest each  " + secs(run.stage("distances", ts)));

  ts = Run::clock::now();
  run.ticker.stage("weights");
  Byproduct trainf(nat / "training.txt", [&](tk::Out& o) {
    for (const auto& p : train) o.put(cs.code(p.s)), o.put(' '), o.put(csp.code(p.sp)), o.endl();
  });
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
    weights::Dist dm;  // the distance records as numbers, in place of the file
    const distances::Pairs& dp = run.dpairs;
    if (dp.given) {
      dm.words = dp.words.data(), dm.nwords = int(dp.words.size()), dm.kk = dp.kk;
      dm.nb = dp.nb.data();
      f.dist = &dm;
    }
    f.lines = &run.wlines;
    // The training-set lines as numbers beside the file being written.
    const std::vector<tk::Word> sw = words(cs), pw = words(csp);
    weights::TrainingPairs sm;
    sm.sw = sw.data(), sm.pw = pw.data(), sm.nsw = sw.size(), sm.npw = pw.size();
    sm.rec = train.data();
    sm.n = int64_t(train.size());
    f.pairs = &sm;
    weights::Settings s{oc.neighbours, o.threads, {big, big, big}};
    engine("the weights engine stopped: ", [&] { return weights::compute(s, f, &run.ticker); });
    trainf.finish();
  }
  if (run.wlines.whole) {
    // The weights as numbers: each word's sample once, the weight's text from its value.
    const weights::Lines& wl = run.wlines;
    std::vector<int64_t> id(wl.words.size());
    for (size_t n = 0; n < wl.words.size(); ++n) id[n] = d.samples.find(run.fullname(wl.words[n]));
    wrows.reserve(wl.i.size());
    for (size_t l = 0; l < wl.i.size(); ++l) {
      const int64_t ks = id[size_t(wl.i[l] - 1)], kn = id[size_t(wl.j[l] - 1)];
      if (ks < 0 || kn < 0) continue;
      wrows.push_back({uint32_t(ks), uint32_t(kn), wl.w[l]});
    }
  } else {
    // The weights as written, read back by their words.
    tk::In in;
    tk::openin_utf8(tk::utf8(nat / "weights.txt"), in);
    tk::Word a, b, c;
    for (;;) {
      tk::Got g = tk::getd(in, a, b, c);
      if (g == tk::Got::end) break;
      if (g == tk::Got::none) continue;
      std::string_view sa = run.fullname(a), sb = run.fullname(b);
      int64_t ks = d.samples.find(sa), kn = d.samples.find(sb);
      if (ks < 0 || kn < 0) continue;  // the message line of no recognised neighbours
      wrows.push_back({uint32_t(ks), uint32_t(kn), 0.0f});
      run.wtext.emplace_back(trim(c.view()));
    }
  }
  run.dpairs = distances::Pairs{};  // the weights engine is done with them
  run.train = {}, run.d.train = {};  // and with the training set
  run.info("weights   " + plural(ntrain, "sample", "samples") + ", " +
       std::to_string(oc.neighbours) + " neighbours each, " +
       plural(int64_t(wrows.size()), "weight", "weights") + "  " + secs(run.stage("weights", ts)));
}

std::string_view Run::weighttext(size_t k, char (&buf)[8]) const {
  if (!wtext.empty()) return wtext[k];
  tk::edf(buf, 7, 4, wrows[k].w);
  return trim(std::string_view(buf, 7));
}

void givenweights(Run& run) {
  const Data& d = run.d;
  const std::filesystem::path& nat = run.nat;
  const Codes& cs = run.cs;
  std::vector<Run::WRow>& wrows = run.wrows;
  NewFile f(nat / "weights.txt");
  for (const auto& w : d.wts) {
    f.out.put(cs.code(w.s)), f.out.put(' '), f.out.put(cs.code(w.n)), f.out.put(' ');
    f.out.put(w.text.substr(0, 9)), f.out.endl();
    wrows.push_back({w.s, w.n, 0.0f});
    run.wtext.push_back(w.text.substr(0, 9));
  }
  f.out.close();
}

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
  // The occurrence file: the engine takes the records in memory, so the fast build writes
  // it on a thread of its own while the engine computes; the literal build reads it back.
  // The records are let go once both the file and the engine's copy are made (the result
  // tables took what they need before).
  std::atomic<int> holders{2};
  auto letgo = [&run, &holders] {
    if (--holders == 0) run.d.occ = {};
  };
  Byproduct occf(nat / "occurrences.txt", [&](tk::Out& o) {
    for (const auto& r : d.occ) {
      o.put(cs.code(r.s)), o.put(' '), o.put(csp.code(r.sp)), o.put(' '), o.put(cp.code(r.p));
      o.endl();
    }
    letgo();
  });
  if (d.exclude_given) {
    NewFile f(nat / "exclusions.txt");
    for (uint32_t k : excl) f.out.put(csp.code(k)), f.out.endl();
    f.out.close();
  }
  trend::Settings st;
  st.phi = phi, st.blim = blim, st.threads = run.o.threads;
  st.limits = {big, big, big, big, big, big};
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
    // The records as numbers beside the file just written: each name's word once.
    const std::vector<tk::Word> sw = words(cs), pw = words(csp), tw = words(cp);
    trend::Occurrences om;
    om.sw = sw.data(), om.pw = pw.data(), om.tw = tw.data();
    om.nsw = sw.size(), om.npw = pw.size(), om.ntw = tw.size();
    om.rec = d.occ.data();
    om.n = int64_t(d.occ.size());
    om.taken = letgo;
    fl.omem = &om;
    trend::Weights wm;
    if (run.wlines.whole) {
      const weights::Lines& wl = run.wlines;
      wm.words = wl.words.data(), wm.nwords = int(wl.words.size());
      wm.i = wl.i.data(), wm.j = wl.j.data(), wm.w = wl.w.data(), wm.n = int64_t(wl.i.size());
      wm.taken = [&run] { run.wlines = weights::Lines{}; };  // the rows keep what results need
      fl.wmem = &wm;
    } else {
      tk::openin_utf8(tk::utf8(nat / ans.wgt), fl.wgt);
    }
    if (d.exclude_given) {
      tk::openin_utf8(tk::utf8(nat / ans.exc), fl.exc);
      trend::readexcl(fl.exc, st.excl);
    }
    create(fl.stats, ans.stats);
    if (freqs) create(fl.freq, ans.freq);
    else fl.freq.discard();
    create(fl.trend, ans.trend);
    NewFile samples(tmp / "samples.csv"), effort(tmp / "effort.csv");
    tk::Out trendtxt{&run.trendbuf};
    std::unique_ptr<NewFile> freqf;
    if (freqs) freqf = std::make_unique<NewFile>(tmp / "frequencies.csv");
    samples.out.put("sample,no_spp,phi_in,alpha,wgt_n2,phi_out,spnum_in,spnum_out,iter\n");
    effort.out.put("sample,period,effort\n");
    if (freqf) freqf->out.put("sample,species,pres,freq,freq_1,sd_frq1,rank,rank_1\n");
    trend::Csv csv;
    csv.name = [&run](const tk::Word& w) { return run.fullname(w); };
    csv.samples = &samples.out, csv.effort = &effort.out, csv.trend = &trendtxt;
    csv.freq = freqf ? &freqf->out : nullptr;
    csv.factor = [&](const tk::Word& sp, const tk::Word& tp, float f, float sd) {
      facs.push_back({std::string(run.fullname(sp)), std::string(run.fullname(tp)), f, sd});
    };
    csv.counts = [&](int32_t c, int32_t np, int32_t n98) {
      facs.back().cnt = c, facs.back().npos = np, facs.back().n098 = n98;
    };
    fl.csv = &csv;
    trend::logdialogue(fl.log, ans, st);
    to = engine("the engine stopped: ", [&] { return trend::compute(st, fl, &run.ticker); });
    occf.finish();
    samples.out.close(), effort.out.close();
    trendtxt.flush();
    if (freqf) freqf->out.close();
  }
  run.wlines = weights::Lines{};  // the trend engine has taken its copy (if not already freed)
  oc.samples = to.nsa, oc.species = to.nsp, oc.periods = to.ntp, oc.observations = to.nobs;
  oc.weights = to.nwt, oc.exclusions = to.nexcl;
  oc.haspct = to.haspct, oc.pct = to.pct, oc.target = phi, oc.beware = to.beware;
  run.enginesamples = to.nsa;
  run.benchmarks = std::move(to.benchmarks);
  run.sampef = std::move(to.sampef);
  run.info("trend     " + plural(to.nsa, "sample", "samples") + ", " +
       plural(to.nsp, "species", "species") + ", " + plural(to.ntp, "period", "periods") + ", " +
       plural(to.nobs, "record", "records") + "  " + secs(run.stage("trend", ts)));
}

}  // namespace tf
