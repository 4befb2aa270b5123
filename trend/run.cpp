// The trend run: banner, dialogue with its log, the stages in order, and the completion.
#include <string>
#include <string_view>

#include "prompts.h"
#include "trend.h"

namespace trend {

namespace {

// A numeric setting: the prompt (with its default) on console and log until an answer in
// [lo, hi] is given; an unconvertible answer keeps the value, 0 gives the default.
float ask(tk::Con& con, const Tee& tee, const tk::Layout& prompt, const tk::Layout& error,
          float def, float lo, float hi) {
  float v = def;
  for (;;) {
    tee.put(prompt, {def});
    float x = v;
    if (tk::conf(con, 8, 4, x)) v = x;
    if (v == 0) v = def;
    if (v > hi || v < lo) {
      tk::put(con.out, error, {});
      continue;
    }
    return v;
  }
}

// The exclusion list: the first 10 columns of at most maxexcl lines.
void readexcl(tk::In& in, std::vector<tk::Word>& excl) {
  tk::Word w;
  while (int(excl.size()) < maxexcl && tk::geta(in, w.c, 10)) excl.push_back(w);
}

}  // namespace

void dialogue(tk::Con& con, Files& fl, Settings& st) {
  static const tk::Layout banner("(/,/,1X,'VELMORAN - Trend_analysis using local frequencies',/)");
  static const tk::Layout limits(
      "(1X,'Input limits:',/,4X,'Number of samples = ',I7,/,4X,'Number of species = ',I7,/,"
      "4X,'Number of time periods = ',I7,/,4X,'Number of observations = ',I7,/,"
      "4X,'Number of neighbourhood weights = ',I7,/)");
  static const tk::Layout asklog("(1X,'Type name of log file ...')");
  static const tk::Layout logtop("(1X,'Log file for VELMORAN',/)");
  static const tk::Layout name("(A20)");
  static const tk::Layout askocc("(1X,'Type occurrence input file [sample species time] ...')");
  static const tk::Layout askwgt("(1X,'Type neighbourhood weight input file ...')");
  static const tk::Layout askexc(
      "(1X,'Type file with species to exclude from benchmarks ',/,"
      "'     or press <RETURN> if no exclusions...')");
  static const tk::Layout noexc("('<No exclusions>')");
  static const tk::Layout askstats("(1X,'Type name of sample stats output file...')");
  static const tk::Layout askfreq("(1X,'Type name of rescaled frequency file...')");
  static const tk::Layout asktrend("(1X,'Type name of trend output file...')");
  static const tk::Layout askphi(
      "(1X,'Type target value of local frequency phi ','(default=',F4.2,')...')");
  static const tk::Layout errphi("(1X,'***ERROR*** Outside range 0.50 to 0.95')");
  static const tk::Layout phiis("(1X,'Target value is ',F4.2,/)");
  static const tk::Layout askblim("(1X,'Type value of Benchmark Limit ','(default=',F4.2,')...')");
  static const tk::Layout errblim("(1X,'***ERROR*** Outside range 0.08 to 0.5')");
  static const tk::Layout blimis("(1X,'Benchmark limit is ',F4.2,/)");

  tk::put(con.out, banner, {});
  tk::put(con.out, limits, {maxsa, maxsp, maxtp, maxobs, maxwt});
  tk::put(con.out, asklog, {});
  std::string n = tk::filout(con, fl.log);
  tk::put(fl.log, logtop, {});
  tk::put(fl.log, limits, {maxsa, maxsp, maxtp, maxobs, maxwt});
  tk::put(fl.log, asklog, {});
  tk::put(fl.log, name, {std::string_view(n)});
  const Tee tee{con.out, fl.log};

  tee.put(askocc, {});
  n = tk::filin(con, fl.occ);
  tk::put(fl.log, name, {std::string_view(n)});
  tee.put(askwgt, {});
  n = tk::filin(con, fl.wgt);
  tk::put(fl.log, name, {std::string_view(n)});

  tee.put(askexc, {});
  st.excl.clear();
  for (;;) {
    char a[20];
    tk::cona(con, a, 20);
    std::string_view ans(a, 20);
    if (ans.find_first_not_of(' ') == std::string_view::npos) {
      tk::put(fl.log, noexc, {});
      break;
    }
    if (tk::openin(tk::fname(ans), fl.exc)) {
      tk::put(fl.log, name, {ans});
      readexcl(fl.exc, st.excl);
      break;
    }
  }

  tee.put(askstats, {});
  n = tk::filout(con, fl.stats);
  tk::put(fl.log, name, {std::string_view(n)});
  tee.put(askfreq, {});
  n = tk::filout(con, fl.freq);
  tk::put(fl.log, name, {std::string_view(n)});
  tee.put(asktrend, {});
  n = tk::filout(con, fl.trend);
  tk::put(fl.log, name, {std::string_view(n)});

  st.phi = ask(con, tee, askphi, errphi, 0.74f, 0.5f, 0.95f);
  tee.put(phiis, {st.phi});
  st.blim = ask(con, tee, askblim, errblim, 0.2703f, 0.08f, 0.5f);
  tee.put(blimis, {st.blim});
}

void run(tk::Con& con) {
  static const tk::Layout done("(/,1X,'Calculation reached completion',/)");
  Files fl;
  Settings st;
  dialogue(con, fl, st);
  const Tee tee{con.out, fl.log};
  Input d;
  readwts(con, tee, fl.wgt, d);
  readocc(con, tee, fl.occ, d);
  numbers(tee, d, st);
  Tables tb;
  freqs(con.out, d, st, tb);
  rescaling(con.out, d, st, tb, fl);
  effort(con.out, d, tb);
  trends(con.out, d, tb, fl);
  summary(tee, tb, st.phi);
  tee.put(done, {});
  fl.log.close();
  tk::hold(con);
}

}  // namespace trend
