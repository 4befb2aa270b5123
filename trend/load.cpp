// Loading the trend inputs: the weight file, the occurrence file and the actual numbers.
#include <cstring>

#include "prompts.h"
#include "sorts.h"
#include "tokenise.h"
#include "trend.h"

namespace trend {

namespace {

// Words to small numbers, for the look-ups of the occurrence lines.
class WordMap {
 public:
  explicit WordMap(int most) {
    size_t want = 16;
    while (want < size_t(most) * 2 + 2) want <<= 1;
    keys_.resize(want), vals_.assign(want, -1), mask_ = want - 1;
  }
  // The number of the word, or -1.
  int find(const tk::Word& w) const {
    for (size_t h = hash(w);; h = (h + 1) & mask_) {
      if (vals_[h] < 0) return -1;
      if (keys_[h] == w) return vals_[h];
    }
  }
  void add(const tk::Word& w, int v) {
    size_t h = hash(w);
    while (vals_[h] >= 0) h = (h + 1) & mask_;
    keys_[h] = w, vals_[h] = v;
  }

 private:
  size_t hash(const tk::Word& w) const {
    uint64_t a, b = 0;
    std::memcpy(&a, w.c, 8);
    std::memcpy(&b, w.c + 8, 2);
    uint64_t h = (a ^ (b * 0x9e3779b97f4a7c15ULL)) * 0xff51afd7ed558ccdULL;
    return size_t(h ^ (h >> 31)) & mask_;
  }
  std::vector<tk::Word> keys_;
  std::vector<int> vals_;
  size_t mask_;
};

}  // namespace

void readwts(tk::Con& con, const Tee& tee, tk::In& in, Input& d) {
  static const tk::Layout overwt("(1X,'No of neighbourhood weights > maximum which is',I7)");
  static const tk::Layout oversa("(1X,'Number of samples exceeds maximum which is',I7)");
  tk::putf(con.out, {"Reading in smoothing weights from samples"});
  tk::Word a, b, c;
  for (;;) {
    tk::Got g = tk::getd(in, a, b, c);
    if (g == tk::Got::end) break;
    if (g == tk::Got::none) continue;  // a line that sets no words is passed over
    ++d.nwt;
    if (d.nwt % 20000 == 0) tk::putf(con.out, {"Weights ", a, b, d.nwt});
    if (d.nwt > maxwt) tee.put(overwt, {maxwt}), tk::hold(con);
    tk::addwrd(d.sa, a);
    if (d.sa.n > maxsa) tee.put(oversa, {maxsa}), tk::hold(con);
    tk::addwrd(d.sa, b);
    if (d.sa.n > maxsa) tee.put(oversa, {maxsa}), tk::hold(con);
    d.wneigh.push_back(tk::rec(b, a, c));
  }
  tk::putf(con.out, {"Sorting local frequency weights ..."});
  tk::sort30(d.wneigh.data(), d.nwt);
}

void readocc(tk::Con& con, const Tee& tee, tk::In& in, Input& d) {
  static const tk::Layout ignored(
      "('*** ',A10,' location ignored - in species data but not ',"
      "'listed in neighbourhood weights')");
  static const tk::Layout oversp("(1X,'Number of species exceeds maximum which is',I7)");
  static const tk::Layout overtp("(1X,'Number of time periods exceeds maximum which is',I5)");
  static const tk::Layout overobs("(1X,'Number of observations exceeds maximum which is',I8)");

  // The sample dictionary is complete; species and periods get numbers in the order they
  // first come, turned into dictionary numbers once all lines are read.
  WordMap sam(d.sa.n), spm(maxsp + 1), tpm(maxtp + 1);
  for (int i = 1; i <= d.sa.n; ++i) sam.add(d.sa.at(i), i);
  std::vector<tk::Word> spw, tpw;  // species and period words in the order they first come
  std::vector<uint32_t> raw;       // sample | species << 12 | period << 23, by first-come numbers
  tk::Word a, b, c, last;
  bool anyignored = false;
  for (;;) {
    tk::Got g = tk::getd(in, a, b, c);
    if (g == tk::Got::end) break;
    if (g == tk::Got::none) continue;
    int i = sam.find(a);
    if (i < 0) {
      if (!anyignored || !(a == last)) tk::put(tee.log, ignored, {a});
      last = a, anyignored = true;
      continue;
    }
    int j = spm.find(b);
    if (j < 0) {
      j = int(spw.size());
      if (j + 1 > maxsp) tee.put(oversp, {maxsp}), tk::hold(con);
      spm.add(b, j), spw.push_back(b);
    }
    int t = tpm.find(c);
    if (t < 0) {
      t = int(tpw.size());
      if (t + 1 > maxtp) tee.put(overtp, {maxtp}), tk::hold(con);
      tpm.add(c, t), tpw.push_back(c);
    }
    ++d.nobs;
    if (d.nobs % 20000 == 0) tk::putf(con.out, {a, b, c, d.nobs});
    if (d.nobs > maxobs) tee.put(overobs, {maxobs}), tk::hold(con);
    raw.push_back(uint32_t(i) | uint32_t(j) << 12 | uint32_t(t) << 23);
  }

  for (const tk::Word& w : spw) tk::addwrd(d.spdict, w);
  for (const tk::Word& w : tpw) tk::addwrd(d.tpdict, w);
  std::vector<int> jnum(spw.size()), tnum(tpw.size());  // first-come to dictionary numbers
  for (size_t k = 0; k < spw.size(); ++k) jnum[k] = tk::binfnd(d.spdict, spw[k]);
  for (size_t k = 0; k < tpw.size(); ++k) tnum[k] = tk::binfnd(d.tpdict, tpw[k]);
  d.ddijt.resize(raw.size());
  for (size_t m = 0; m < raw.size(); ++m) {
    uint32_t x = raw[m];
    d.ddijt[m] = obskey(d, int(x & 0xfff), jnum[x >> 12 & 0x7ff], tnum[x >> 23]);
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
