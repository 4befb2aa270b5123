// Loading the trend inputs: the weight file, the occurrence file and the actual numbers.
#include <algorithm>
#include <vector>

#include "toolkit/dict.h"
#include "toolkit/literal.h"
#include "toolkit/progress.h"
#include "toolkit/prompts.h"
#include "toolkit/sorts.h"
#include "toolkit/tokenise.h"
#include "trend/trend.h"

namespace trend {

namespace {

// The weight readers' capacity messages.
const tk::Layout& overwt() {
  static const tk::Layout l("(1X,'No of neighbourhood weights > maximum which is',I7)");
  return l;
}
const tk::Layout& oversa() {
  static const tk::Layout l("(1X,'Number of samples exceeds maximum which is',I7)");
  return l;
}

// One more weight record, of sample a and neighbour b: counted, shown every 20000th, and
// the run stopped past the capacity.
void countwt(tk::Con& con, const Tee& tee, Input& d, const tk::Word& a, const tk::Word& b) {
  ++d.nwt;
  if (d.nwt % 20000 == 0) tk::putf(con.out, {"Weights ", a, b, d.nwt});
  if (d.nwt > limits().wt) stop(con, tee, overwt(), {limits().wt});
  if ((d.nwt & 0xffff) == 0) tk::tick(d.nwt, 0);
}

// The weight file's lines that set words, each counted and handed to put as (sample a,
// neighbour b, weight text c).
template <class Put>
void eachwt(tk::Con& con, const Tee& tee, tk::In& in, Input& d, Put put) {
  tk::Word a, b, c;
  for (;;) {
    tk::Got g = tk::getd(in, a, b, c);
    if (g == tk::Got::end) break;
    if (g == tk::Got::none) continue;  // a line that sets no words is passed over
    countwt(con, tee, d, a, b);
    put(a, b, c);
  }
}

// The literal twin of readwts: every word enters the dictionary with addwrd, and the
// records are kept as text and sorted as text.
void readwtslit(tk::Con& con, const Tee& tee, tk::In& in, Input& d) {
  const int maxsa = limits().sa;
  eachwt(con, tee, in, d, [&](const tk::Word& a, const tk::Word& b, const tk::Word& c) {
    tk::addwrd(d.sa, a);
    if (d.sa.n > maxsa) stop(con, tee, oversa(), {maxsa});
    tk::addwrd(d.sa, b);
    if (d.sa.n > maxsa) stop(con, tee, oversa(), {maxsa});
    d.wneigh.push_back(tk::rec(b, a, c));
  });
  tk::putf(con.out, {"Sorting local frequency weights ..."});
  tk::sort30(d.wneigh.data(), d.nwt);
}

// The weight records in the order of their text (neighbour, sample, weight text) into d:
// by neighbour in their given order, then by sample and text within each neighbour, which
// is mostly the given order already. nb(l), sa(l): record l's neighbour and sample number;
// tie(x, y): record x's text before y's; w(l): its weight.
template <class NB, class SA, class Tie, class W>
void place(Input& d, size_t nrec, NB nb, SA sa, Tie tie, W w) {
  const int n = d.sa.n;
  std::vector<int64_t> off(size_t(n) + 1, 0);
  for (size_t l = 0; l < nrec; ++l) ++off[size_t(nb(l))];
  for (int k = 1; k <= n; ++k) off[size_t(k)] += off[size_t(k - 1)];
  std::vector<uint32_t> ord(nrec);
  {
    std::vector<int64_t> put(off.begin(), off.end() - 1);
    for (size_t l = 0; l < nrec; ++l) ord[size_t(put[size_t(nb(l) - 1)]++)] = uint32_t(l);
  }
  auto less = [&](uint32_t x, uint32_t y) {
    const int ax = sa(x), ay = sa(y);
    return ax != ay ? ax < ay : tie(x, y);
  };
  for (int k = 0; k < n; ++k) {
    auto b0 = ord.begin() + off[size_t(k)], b1 = ord.begin() + off[size_t(k + 1)];
    if (!std::is_sorted(b0, b1, less)) std::sort(b0, b1, less);
  }
  d.wn.resize(nrec), d.wk.resize(nrec), d.ww.resize(nrec);
  for (size_t l = 0; l < nrec; ++l) d.wn[l] = nb(ord[l]), d.wk[l] = sa(ord[l]), d.ww[l] = w(ord[l]);
}

}  // namespace

void readwts(tk::Con& con, const Tee& tee, tk::In& in, Input& d) {
  tk::putf(con.out, {"Reading in smoothing weights from samples"});
  if (tk::literal) return readwtslit(con, tee, in, d);

  // Samples get numbers in the order they first come, turned into dictionary numbers once
  // all lines are read; a new name beyond the capacity is where addwrd would overflow.
  const int maxsa = limits().sa;
  tk::Names nm(maxsa);
  struct Raw {
    int32_t b, a;  // first-come numbers of the neighbour and the sample
    tk::Word c;    // the weight's text
  };
  std::vector<Raw> raw;
  eachwt(con, tee, in, d, [&](const tk::Word& a, const tk::Word& b, const tk::Word& c) {
    const int ia = nm.add(a);
    if (ia < 0) stop(con, tee, oversa(), {maxsa});
    const int ib = nm.add(b);
    if (ib < 0) stop(con, tee, oversa(), {maxsa});
    raw.push_back({ib, ia, c});
  });
  tk::putf(con.out, {"Sorting local frequency weights ..."});

  const std::vector<int> num = nm.sort(d.sa);
  place(
      d, raw.size(), [&](size_t l) { return num[size_t(raw[l].b)]; },
      [&](size_t l) { return num[size_t(raw[l].a)]; },
      [&](size_t x, size_t y) { return raw[x].c < raw[y].c; },
      [&](size_t l) { return tk::getnum(raw[l].c); });
}

void loadwts(tk::Con& con, const Tee& tee, const Weights& wm, Input& d) {
  tk::putf(con.out, {"Reading in smoothing weights from samples"});
  const int maxsa = limits().sa;
  std::vector<int32_t> num(size_t(wm.nwords) + 1, 0);  // per word: its sample number, 0 unseen
  int seen = 0;
  for (int64_t l = 0; l < wm.n; ++l) {
    countwt(con, tee, d, wm.words[wm.i[l] - 1], wm.words[wm.j[l] - 1]);
    for (int32_t x : {wm.i[l], wm.j[l]})
      if (!num[size_t(x)] && (num[size_t(x)] = 1, ++seen > maxsa))
        stop(con, tee, oversa(), {maxsa});
  }
  tk::putf(con.out, {"Sorting local frequency weights ..."});
  // The words met, ascending, numbered from 1.
  if (d.sa.w.size() < size_t(seen)) d.sa.w.resize(size_t(seen));
  d.sa.n = 0;
  for (int x = 1; x <= wm.nwords; ++x)
    if (num[size_t(x)]) d.sa.w[size_t(d.sa.n)] = wm.words[x - 1], num[size_t(x)] = ++d.sa.n;
  place(
      d, size_t(wm.n), [&](size_t l) { return num[size_t(wm.j[l])]; },
      [&](size_t l) { return num[size_t(wm.i[l])]; },
      [&](size_t x, size_t y) { return wm.w[x] < wm.w[y]; }, [&](size_t l) { return wm.w[l]; });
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

void readocc(tk::Con& con, const Tee& tee, tk::In& in, Input& d, const Occurrences* om) {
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
  // One record of words, and the numbers its words have: i the sample's (0: not listed),
  // j and t the species' and period's first-come numbers.
  auto take = [&](int i, auto j, auto t) {
    if (i == 0) {
      if (!anyignored || !(a == last)) tk::put(tee.log, ignored, {a});
      last = a, anyignored = true;
      return;
    }
    int jn = j();
    if (jn < 0) stop(con, tee, oversp, {maxsp});
    int tn = t();
    if (tn < 0) stop(con, tee, overtp, {maxtp});
    ++d.nobs;
    if (d.nobs % 20000 == 0) tk::putf(con.out, {a, b, c, d.nobs});
    if (d.nobs > maxobs) stop(con, tee, overobs, {maxobs});
    raw.push_back({uint32_t(i), uint32_t(jn), uint32_t(tn)});
    if ((d.nobs & 0xffff) == 0) tk::tick(d.nobs, 0);
  };
  if (om) {
    // Each word looked up once; a word's first look-up comes at its first record, as in the
    // file, so a capacity is passed at the same record.
    constexpr int unseen = -2;
    std::vector<int> si(om->nsw, unseen), sj(om->npw, unseen), st(om->ntw, unseen);
    raw.reserve(size_t(om->n));
    for (int64_t m = 0; m < om->n; ++m) {
      const Occurrences::Rec& r = om->rec[m];
      a = om->sw[r.s], b = om->pw[r.sp], c = om->tw[r.p];
      int& i = si[r.s];
      if (i == unseen) i = sam.find(a) + 1;
      take(
          i, [&] { int& j = sj[r.sp]; return j == unseen ? (j = spm.add(b)) : j; },
          [&] { int& t = st[r.p]; return t == unseen ? (t = tpm.add(c)) : t; });
    }
  } else {
    for (;;) {
      tk::Got g = tk::getd(in, a, b, c);
      if (g == tk::Got::end) break;
      if (g == tk::Got::none) continue;
      take(sam.find(a) + 1, [&] { return spm.add(b); }, [&] { return tpm.add(c); });
    }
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
