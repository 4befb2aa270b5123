// Loading the trend inputs: the weight file, the occurrence file and the actual numbers.
#include "toolkit/literal.h"
#include "toolkit/progress.h"
#include "toolkit/prompts.h"
#include "toolkit/sorts.h"
#include "toolkit/tokenise.h"
#include "trend/trend.h"

namespace trend {

void readwts(tk::Con& con, const Tee& tee, tk::In& in, Input& d) {
  static const tk::Layout overwt("(1X,'No of neighbourhood weights > maximum which is',I7)");
  static const tk::Layout oversa("(1X,'Number of samples exceeds maximum which is',I7)");
  const int maxwt = limits().wt, maxsa = limits().sa;
  tk::putf(con.out, {"Reading in smoothing weights from samples"});
  tk::Word a, b, c;
  for (;;) {
    tk::Got g = tk::getd(in, a, b, c);
    if (g == tk::Got::end) break;
    if (g == tk::Got::none) continue;  // a line that sets no words is passed over
    ++d.nwt;
    if (d.nwt % 20000 == 0) tk::putf(con.out, {"Weights ", a, b, d.nwt});
    if (d.nwt > maxwt) stop(con, tee, overwt, {maxwt});
    tk::addwrd(d.sa, a);
    if (d.sa.n > maxsa) stop(con, tee, oversa, {maxsa});
    tk::addwrd(d.sa, b);
    if (d.sa.n > maxsa) stop(con, tee, oversa, {maxsa});
    d.wneigh.push_back(tk::rec(b, a, c));
    if ((d.nwt & 0xffff) == 0) tk::tick(d.nwt, 0);
  }
  tk::putf(con.out, {"Sorting local frequency weights ..."});
  tk::sort30(d.wneigh.data(), d.nwt);
}

namespace {

// The literal twin of readocc: the words of every accepted line enter the dictionaries with
// addwrd, and the line is stored as a 30-character record. The messages are readocc's.
void readocclit(tk::Con& con, const Tee& tee, tk::In& in, Input& d, const tk::Layout& ignored,
                const tk::Layout& oversp, const tk::Layout& overtp, const tk::Layout& overobs) {
  const int maxsp = limits().sp, maxtp = limits().tp, maxobs = limits().obs;
  tk::Word a, b, c, last;
  bool anyignored = false;
  for (;;) {
    tk::Got g = tk::getd(in, a, b, c);
    if (g == tk::Got::end) break;
    if (g == tk::Got::none) continue;
    if (tk::binfnd(d.sa, a) == 0) {
      if (!anyignored || !(a == last)) tk::put(tee.log, ignored, {a});
      last = a, anyignored = true;
      continue;
    }
    tk::addwrd(d.spdict, b);
    if (d.spdict.n > maxsp) stop(con, tee, oversp, {maxsp});
    tk::addwrd(d.tpdict, c);
    if (d.tpdict.n > maxtp) stop(con, tee, overtp, {maxtp});
    ++d.nobs;
    if (d.nobs % 20000 == 0) tk::putf(con.out, {a, b, c, d.nobs});
    if (d.nobs > maxobs) stop(con, tee, overobs, {maxobs});
    d.ddrec.push_back(tk::rec(a, b, c));
  }
}

}  // namespace

void readocc(tk::Con& con, const Tee& tee, tk::In& in, Input& d) {
  static const tk::Layout ignored(
      "('*** ',A10,' location ignored - in species data but not ',"
      "'listed in neighbourhood weights')");
  static const tk::Layout oversp("(1X,'Number of species exceeds maximum which is',I7)");
  static const tk::Layout overtp("(1X,'Number of time periods exceeds maximum which is',I5)");
  static const tk::Layout overobs("(1X,'Number of observations exceeds maximum which is',I8)");
  if (tk::literal) return readocclit(con, tee, in, d, ignored, oversp, overtp, overobs);

  // The sample dictionary is complete; species and periods get numbers in the order they
  // first come, turned into dictionary numbers once all lines are read.
  const int maxsp = limits().sp, maxtp = limits().tp, maxobs = limits().obs;
  tk::Names sam(d.sa.n), spm(maxsp), tpm(maxtp);
  for (int i = 1; i <= d.sa.n; ++i) sam.add(d.sa.at(i));  // name number i - 1 is sample i
  // Records by first-come numbers of sample, species and period.
  struct Raw {
    uint32_t i, j, t;
  };
  std::vector<Raw> raw;
  tk::Word a, b, c, last;
  bool anyignored = false;
  for (;;) {
    tk::Got g = tk::getd(in, a, b, c);
    if (g == tk::Got::end) break;
    if (g == tk::Got::none) continue;
    int i = sam.find(a) + 1;
    if (i == 0) {
      if (!anyignored || !(a == last)) tk::put(tee.log, ignored, {a});
      last = a, anyignored = true;
      continue;
    }
    int j = spm.add(b);
    if (j < 0) stop(con, tee, oversp, {maxsp});
    int t = tpm.add(c);
    if (t < 0) stop(con, tee, overtp, {maxtp});
    ++d.nobs;
    if (d.nobs % 20000 == 0) tk::putf(con.out, {a, b, c, d.nobs});
    if (d.nobs > maxobs) stop(con, tee, overobs, {maxobs});
    raw.push_back({uint32_t(i), uint32_t(j), uint32_t(t)});
    if ((d.nobs & 0xffff) == 0) tk::tick(d.nobs, 0);
  }

  // First-come numbers to dictionary numbers.
  std::vector<int> jnum = spm.sort(d.spdict), tnum = tpm.sort(d.tpdict);
  d.ddijt.resize(raw.size());
  for (size_t m = 0; m < raw.size(); ++m) {
    const Raw& x = raw[m];
    d.ddijt[m] = obskey(d, int(x.i), jnum[x.j], tnum[x.t]);
  }
}

void numbers(const Tee& tee, const Input& d, const Settings& st) {
  static const tk::Layout act1(
      "(/,1X,'Actual numbers in data',/,4X,'Number of samples      ',I8,/,"
      "4X,'Number of species      ',I8,/,4X,'Number of time periods ',I8)");
  static const tk::Layout act2(
      "(4X,'Number of observations ',I8,/,4X,'Neighbourhood weights  ',I8,/,"
      "4X,'Benchmark exclusions   ',I8,/)");
  static const tk::Layout exhead("(1X,'Benchmark exclusions')");
  static const tk::Layout exname("(4X,A10)");
  int nexcl = int(st.excl.size());
  tee.put(act1, {d.sa.n, d.spdict.n, d.tpdict.n});
  tee.put(act2, {d.nobs, d.nwt, nexcl});
  if (nexcl > 0) {
    tk::put(tee.log, exhead, {});
    for (const tk::Word& w : st.excl) tk::put(tee.log, exname, {w});
  }
}

}  // namespace trend
