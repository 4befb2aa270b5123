#include "weights/inputs.h"

#include <algorithm>
#include <string>

#include "toolkit/progress.h"
#include "toolkit/sorts.h"
#include "toolkit/tokenise.h"
#include "weights/toribald.h"

namespace weights {

Limits& limits() {
  thread_local Limits l;
  return l;
}

namespace {
constexpr int maxrecs = maxrec;  // lines reserved for up front, at most
}  // namespace

void readdist(tk::In& f, tk::Out& con, Tables& t) {
  t.distii.clear();
  const int maxrec = limits().rec;
  t.distii.reserve(size_t(std::min(maxrec, maxrecs)));  // address space only; pages are used
                                                        // as lines arrive
  tk::Word w1 = tk::blankword(), w2 = w1, w3 = w1;
  int32_t k = 0;  // distance lines read
  for (;;) {
    tk::Got g = tk::getd(f, w1, w2, w3);
    if (g == tk::Got::end) break;
    if (g == tk::Got::none) continue;  // a line that sets no words is passed over
    if (++k > maxrec)
      throw Limit{" Too many data items in physical distance file - limit is", maxrec};
    if (k % 20000 == 0) tk::putf(con, {k, " Dist ", w1, w2, w3});
    t.distii.push_back(tk::rec(w1, w2, w3));
    if ((k & 0xffff) == 0) tk::tick(k, 0);
  }
}

void distmem(const Dist& dm, tk::Out& con) {
  const int maxrec = limits().rec;
  const int64_t nrec = int64_t(dm.nwords) * dm.kk;
  for (int64_t k = 20000; k <= std::min<int64_t>(nrec, maxrec); k += 20000) {
    const int64_t row = (k - 1) / dm.kk, r = (k - 1) % dm.kk;
    const tk::Word rank = tk::word(std::to_string(r + 1));
    tk::putf(con, {int32_t(k), " Dist ", dm.words[row], dm.words[dm.nb[k - 1] - 1], rank});
  }
  if (nrec > maxrec)
    throw Limit{" Too many data items in physical distance file - limit is", maxrec};
}

namespace {

// The literal twin of readspec: the names enter the dictionaries with addwrd and every line
// is stored as a 30-character record.
void readspeclit(tk::In& f, tk::Out& con, Training& tr) {
  const int maxsa = limits().sa, maxsp = limits().sp, maxrec = limits().rec;
  tk::Word w1 = tk::blankword(), w2 = w1, w3 = w1;
  int32_t k = 0;  // training-set lines read
  for (;;) {
    tk::Got g = tk::getd(f, w1, w2, w3);
    if (g == tk::Got::end) break;
    if (g == tk::Got::none) continue;
    tk::addwrd(tr.lsa, w1);
    if (tr.lsa.n > maxsa) throw Limit{" Too many samples - limit is", maxsa};
    tk::addwrd(tr.lsp, w2);
    if (tr.lsp.n > maxsp) throw Limit{" Too many species - limit is", maxsp};
    if (++k > maxrec) throw Limit{" Too many data items - limit is", maxrec};
    if (k % 20000 == 0) tk::putf(con, {k, " Spdata ", w1, w2, w3});
    tr.rec.push_back(tk::rec(w2, w1, w3));
  }
}

}  // namespace

void readspec(tk::In& f, tk::Out& con, Training& tr, const TrainingPairs* sm) {
  if (tk::literal) return readspeclit(f, con, tr);
  const int maxsa = limits().sa, maxsp = limits().sp, maxrec = limits().rec;
  tr.obs.clear();
  tr.obs.reserve(size_t(std::min(maxrec, maxrecs)));
  tk::Word w1 = tk::blankword(), w2 = w1, w3 = w1;
  int32_t k = 0;  // training-set lines read
  // One line: i and j its sample's and species' numbers of arrival (-1: past a capacity).
  auto take = [&](int i, auto j) {
    if (i < 0) throw Limit{" Too many samples - limit is", maxsa};
    const int jn = j();
    if (jn < 0) throw Limit{" Too many species - limit is", maxsp};
    if (++k > maxrec) throw Limit{" Too many data items - limit is", maxrec};
    if (k % 20000 == 0) tk::putf(con, {k, " Spdata ", w1, w2, w3});
    tr.obs.push_back({Num(jn), Num(i)});
    if ((k & 0xffff) == 0) tk::tick(k, 0);
  };
  if (sm) {
    // Each word added once, at its first line, as the file would add it.
    constexpr int unseen = -2;
    std::vector<int> si(sm->nsw, unseen), sj(sm->npw, unseen);
    for (int64_t m = 0; m < sm->n; ++m) {
      const TrainingPairs::Rec& r = sm->rec[m];
      w1 = sm->sw[r.s], w2 = sm->pw[r.sp];
      int& i = si[r.s];
      if (i == unseen) i = tr.sam.add(w1);
      take(i, [&] { int& j = sj[r.sp]; return j == unseen ? (j = tr.spc.add(w2)) : j; });
    }
    return;
  }
  for (;;) {
    tk::Got g = tk::getd(f, w1, w2, w3);
    if (g == tk::Got::end) break;
    if (g == tk::Got::none) continue;
    take(tr.sam.add(w1), [&] { return tr.spc.add(w2); });
  }
}

void number(Training& tr, Tables& t) {
  if (tk::literal) {
    tk::sort30(tr.rec.data(), int(tr.rec.size()));
    t.sa = std::move(tr.lsa), t.sp = std::move(tr.lsp);
    t.ddji.clear();
    for (const tk::Rec& r : tr.rec)
      t.ddji.push_back({Num(tk::binfnd(t.sp, r.part(0))), Num(tk::binfnd(t.sa, r.part(1)))});
    tr.rec.clear();
    return;
  }
  std::vector<int> isa = tr.sam.sort(t.sa), isp = tr.spc.sort(t.sp);
  for (Obs& o : tr.obs) o = {Num(isp[o.sp]), Num(isa[o.sa])};
  t.ddji = std::move(tr.obs);
  tr.obs.clear();
}

}  // namespace weights
