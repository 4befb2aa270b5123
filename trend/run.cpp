// The trend run: banner, dialogue with its log, the stages in order, and the completion.
#include <string>
#include <string_view>

#include "toolkit/literal.h"
#include "toolkit/prompts.h"
#include "trend/trend.h"

namespace trend {

// Each thread has its own limits, so a change made through this reference is seen only by runs on
// the same thread.
Limits& limits() {
  thread_local Limits l;
  return l;
}

namespace {

// The layouts of the dialogue, shared by the dialogue and by the log of a run without one.
struct Lays {
  tk::Layout banner{"(/,/,1X,'VELMORAN - Trend_analysis using local frequencies',/)"};
  tk::Layout limits{
      "(1X,'Input limits:',/,4X,'Number of samples = ',I7,/,4X,'Number of species = ',I7,/,"
      "4X,'Number of time periods = ',I7,/,4X,'Number of observations = ',I7,/,"
      "4X,'Number of neighbourhood weights = ',I7,/)"};
  tk::Layout asklog{"(1X,'Type name of log file ...')"};
  tk::Layout logtop{"(1X,'Log file for VELMORAN',/)"};
  tk::Layout name{"(A20)"};
  tk::Layout askocc{"(1X,'Type occurrence input file [sample species time] ...')"};
  tk::Layout askwgt{"(1X,'Type neighbourhood weight input file ...')"};
  tk::Layout askexc{
      "(1X,'Type file with species to exclude from benchmarks ',/,"
      "'     or press <RETURN> if no exclusions...')"};
  tk::Layout noexc{"('<No exclusions>')"};
  tk::Layout askstats{"(1X,'Type name of sample stats output file...')"};
  tk::Layout askfreq{"(1X,'Type name of rescaled frequency file...')"};
  tk::Layout asktrend{"(1X,'Type name of trend output file...')"};
  tk::Layout askphi{"(1X,'Type target value of local frequency phi ','(default=',F4.2,')...')"};
  // The range is fixed text here and in errblim. The bounds actually tested are the arguments
  // dialogue passes to ask, so both must change together.
  tk::Layout errphi{"(1X,'***ERROR*** Outside range 0.50 to 0.95')"};
  tk::Layout phiis{"(1X,'Target value is ',F4.2,/)"};
  tk::Layout askblim{"(1X,'Type value of Benchmark Limit ','(default=',F4.2,')...')"};
  tk::Layout errblim{"(1X,'***ERROR*** Outside range 0.08 to 0.5')"};
  tk::Layout blimis{"(1X,'Benchmark limit is ',F4.2,/)"};
  tk::Layout done{"(/,1X,'Calculation reached completion',/)"};
};
// Built on the first call and shared read-only afterwards, so the dialogue and logdialogue write
// from the same layouts.
const Lays& lays() {
  static const Lays l;
  return l;
}

// A numeric setting: the prompt (with its default) on console and log until an answer in
// [lo, hi] is given; an unconvertible answer keeps the value, 0 gives the default.
float ask(tk::Con& con, const Tee& tee, const tk::Layout& prompt, const tk::Layout& error,
          float def, float lo, float hi) {
  // Kept across the passes: after a rejected 0.97, an answer of letters tests 0.97 again and is
  // rejected again.
  float v = def;
  for (;;) {
    tee.put(prompt, {def});
    float x = v;
    // Eight columns with four implied decimals: 2703 without a point reads as 0.2703, and 74 as
    // 0.0074, which is out of range.
    if (tk::conf(con, 8, 4, x)) v = x;
    // Must come before the range test, since 0 lies below both lower bounds in use. A bare Return
    // also reads as 0, so it gives the default even after a rejected answer.
    if (v == 0) v = def;
    if (v > hi || v < lo) {
      // The error goes to the console only; the log shows just the prompt repeated.
      tk::put(con.out, error, {});
      continue;
    }
    return v;
  }
}

// A file name as the log shows it: the 20 columns of its answer.
std::string col20(const std::string& n) {
  std::string a = n.substr(0, 20);
  a.resize(20, ' ');
  return a;
}

}  // namespace

// Appends to excl, so names already there count towards the capacity. At the capacity reading
// stops without a message and further lines are left unread.
void readexcl(tk::In& in, std::vector<tk::Word>& excl) {
  tk::Word w;
  while (int(excl.size()) < limits().excl && tk::geta(in, w.c, 10)) excl.push_back(w);
}

void dialogue(tk::Con& con, Files& fl, Settings& st) {
  const Lays& L = lays();
  tk::put(con.out, L.banner, {});
  tk::put(con.out, L.limits, {limits().sa, limits().sp, limits().tp, limits().obs, limits().wt});
  tk::put(con.out, L.asklog, {});
  std::string n = tk::filout(con, fl.log);
  // The limits and the first prompt were shown before the log was open, so they are written to it
  // now.
  tk::put(fl.log, L.logtop, {});
  tk::put(fl.log, L.limits, {limits().sa, limits().sp, limits().tp, limits().obs, limits().wt});
  tk::put(fl.log, L.asklog, {});
  tk::put(fl.log, L.name, {std::string_view(n)});
  const Tee tee{con.out, fl.log};

  tee.put(L.askocc, {});
  n = tk::filin(con, fl.occ);
  tk::put(fl.log, L.name, {std::string_view(n)});
  tee.put(L.askwgt, {});
  n = tk::filin(con, fl.wgt);
  tk::put(fl.log, L.name, {std::string_view(n)});

  tee.put(L.askexc, {});
  // readexcl appends, so names from an earlier dialogue would otherwise stay.
  st.excl.clear();
  for (;;) {
    char a[20];
    tk::cona(con, a, 20);
    std::string_view ans(a, 20);
    if (ans.find_first_not_of(' ') == std::string_view::npos) {
      tk::put(fl.log, L.noexc, {});
      break;
    }
    // A name that cannot be opened brings no message and no new prompt: the next answer is simply
    // read, and only the name that opens is logged.
    if (tk::openin(tk::fname(ans), fl.exc)) {
      tk::put(fl.log, L.name, {ans});
      readexcl(fl.exc, st.excl);
      break;
    }
  }

  tee.put(L.askstats, {});
  n = tk::filout(con, fl.stats);
  tk::put(fl.log, L.name, {std::string_view(n)});
  tee.put(L.askfreq, {});
  n = tk::filout(con, fl.freq);
  tk::put(fl.log, L.name, {std::string_view(n)});
  tee.put(L.asktrend, {});
  n = tk::filout(con, fl.trend);
  tk::put(fl.log, L.name, {std::string_view(n)});

  st.phi = ask(con, tee, L.askphi, L.errphi, 0.74f, 0.5f, 0.95f);
  tee.put(L.phiis, {st.phi});
  st.blim = ask(con, tee, L.askblim, L.errblim, 0.2703f, 0.08f, 0.5f);
  tee.put(L.blimis, {st.blim});
}

// Writes what dialogue would have logged had each answer been accepted at once. Prompts, their
// order and the two defaults are repeated here, so a change in dialogue needs the same change
// here.
void logdialogue(tk::Out& log, const Answers& a, const Settings& st) {
  const Lays& L = lays();
  auto name = [&](const std::string& n) { tk::put(log, L.name, {std::string_view(col20(n))}); };
  tk::put(log, L.logtop, {});
  tk::put(log, L.limits, {maxsa, maxsp, maxtp, maxobs, maxwt});
  tk::put(log, L.asklog, {});
  name(a.log);
  tk::put(log, L.askocc, {});
  name(a.occ);
  tk::put(log, L.askwgt, {});
  name(a.wgt);
  tk::put(log, L.askexc, {});
  if (a.exc.empty()) tk::put(log, L.noexc, {});
  else name(a.exc);
  tk::put(log, L.askstats, {});
  name(a.stats);
  tk::put(log, L.askfreq, {});
  name(a.freq);
  tk::put(log, L.asktrend, {});
  name(a.trend);
  tk::put(log, L.askphi, {0.74f});
  tk::put(log, L.phiis, {st.phi});
  tk::put(log, L.askblim, {0.2703f});
  tk::put(log, L.blimis, {st.blim});
}

// The stages run in a fixed order, each filling d or tb for the later ones. A capacity stop leaves
// by an exception, skipping the rest.
void compute(tk::Con& con, Files& fl, const Settings& st, Outcome* out) {
  const Tee tee{con.out, fl.log};
  Input d;
  if (fl.wmem && !tk::literal) {
    loadwts(con, tee, *fl.wmem, d);
    // By now d holds its own dictionary, numbering and weights, so the caller can be told that the
    // reading is over.
    if (fl.wmem->taken) fl.wmem->taken();
  } else {
    readwts(con, tee, fl.wgt, d);
  }
  // Needs the complete sample dictionary from the weights: records of samples not in it are logged
  // and dropped.
  readocc(con, tee, fl.occ, d, tk::literal ? nullptr : fl.omem);
  if (fl.omem && !tk::literal && fl.omem->taken) fl.omem->taken();
  numbers(tee, d, st);
  if (out) {
    out->nsa = d.sa.n, out->nsp = d.spdict.n, out->ntp = d.tpdict.n;
    out->nobs = d.nobs, out->nwt = d.nwt, out->nexcl = int(st.excl.size());
  }
  Tables tb;
  freqs(con.out, d, st, tb);
  rescaling(con.out, d, st, tb, fl);
  effort(con.out, d, tb);
  if (out) {
    // The benchmark species and the efforts, for diagnostics of the caller.
    out->benchmarks.assign(size_t(tb.nsp), 0);
    if (tk::literal) {
      // ibench is flat with nsp entries per row, so the remainder is the species: with nsp = 3,
      // entry 4 counts for index 1.
      for (size_t k = 0; k < tb.ibench.size(); ++k) out->benchmarks[k % size_t(tb.nsp)] += tb.ibench[k];
    } else {
      // bj holds species numbers from 1, one per benchmark: a 3 adds one to index 2.
      for (int32_t j : tb.bj) ++out->benchmarks[size_t(j - 1)];
    }
    out->sampef = tb.sampef;
  }
  if (fl.csv && fl.csv->effort) effortcsv(d, tb, *fl.csv);
  trends(con.out, d, tb, fl);
  summary(tee, tb, st.phi, out);
  tee.put(lays().done, {});
  fl.log.close();
}

void run(tk::Con& con) {
  Files fl;
  Settings st;
  dialogue(con, fl, st);
  try {
    // Only Error is caught; any other exception passes to the caller without the pause.
    compute(con, fl, st);
  } catch (const Error&) {
    // A capacity was met: its line is on the console and in the log; the pause follows.
  }
  tk::hold(con, {&fl.trend, &fl.freq, &fl.stats, &fl.log});
}

}  // namespace trend
