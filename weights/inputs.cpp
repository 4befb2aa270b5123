#include "inputs.h"

#include <algorithm>
#include <cstring>

#include "tokenise.h"

namespace weights {

namespace {
size_t hashword(const tk::Word& w) {
  uint64_t a, b = 0;
  std::memcpy(&a, w.c, 8);
  std::memcpy(&b, w.c + 8, 2);
  uint64_t h = (a ^ (b * 0x9e3779b97f4a7c15ULL)) * 0xff51afd7ed558ccdULL;
  return size_t(h ^ (h >> 31));
}
}  // namespace

Names::Names(int cap) : cap_(cap) {
  size_t s = 16;
  while (s < size_t(cap) * 2) s *= 2;
  slot_.assign(s, 0);
  mask_ = s - 1;
  w_.reserve(size_t(cap));
}

int Names::add(const tk::Word& x) {
  size_t h = hashword(x) & mask_;
  while (slot_[h] != 0) {
    int k = slot_[h] - 1;
    if (w_[size_t(k)] == x) return k;
    h = (h + 1) & mask_;
  }
  if (int(w_.size()) >= cap_) return -1;
  w_.push_back(x);
  slot_[h] = int32_t(w_.size());
  return int(w_.size()) - 1;
}

void readdist(tk::In& f, tk::Out& con, Tables& t) {
  t.distii.clear();
  t.distii.reserve(size_t(maxrec));  // address space only; pages are used as lines arrive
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
  }
}

void readspec(tk::In& f, tk::Out& con, Training& tr) {
  tr.obs.clear();
  tr.obs.reserve(size_t(maxrec));
  tk::Word w1 = tk::blankword(), w2 = w1, w3 = w1;
  int32_t k = 0;  // training-set lines read
  for (;;) {
    tk::Got g = tk::getd(f, w1, w2, w3);
    if (g == tk::Got::end) break;
    if (g == tk::Got::none) continue;
    int i = tr.sam.add(w1);
    if (i < 0) throw Limit{" Too many samples - limit is", maxsa};
    int j = tr.spc.add(w2);
    if (j < 0) throw Limit{" Too many species - limit is", maxsp};
    if (++k > maxrec) throw Limit{" Too many data items - limit is", maxrec};
    if (k % 20000 == 0) tk::putf(con, {k, " Spdata ", w1, w2, w3});
    tr.obs.push_back({uint16_t(j), uint16_t(i)});
  }
}

namespace {
// Fills d with the names in ascending order; gives each name's number, by order of arrival.
std::vector<uint16_t> order(const Names& nm, tk::Dict& d) {
  const std::vector<tk::Word>& w = nm.words();
  int n = int(w.size());
  std::vector<int> at(static_cast<size_t>(n));  // name numbers in ascending order of the names
  for (int k = 0; k < n; ++k) at[size_t(k)] = k;
  std::sort(at.begin(), at.end(), [&](int a, int b) { return w[size_t(a)] < w[size_t(b)]; });
  std::vector<uint16_t> num(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    d.w[size_t(r)] = w[size_t(at[size_t(r)])];
    num[size_t(at[size_t(r)])] = uint16_t(r + 1);
  }
  d.n = n;
  return num;
}
}  // namespace

void number(Training& tr, Tables& t) {
  std::vector<uint16_t> isa = order(tr.sam, t.sa), isp = order(tr.spc, t.sp);
  for (Obs& o : tr.obs) o = {isp[o.sp], isa[o.sa]};
  t.ddji = std::move(tr.obs);
  tr.obs.clear();
}

}  // namespace weights
