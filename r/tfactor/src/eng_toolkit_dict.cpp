#include "toolkit/dict.h"

#include <algorithm>

#include "toolkit/literal.h"
#include "toolkit/sorts.h"

namespace tk {

int binfnd(const Dict& d, const Word& x) {
  int n = d.n < d.cap ? d.n : d.cap;
  if (n <= 0) return 0;
  int lo = 1, hi = n;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (x > d.at(mid)) lo = mid;
    else hi = mid;
  }
  if (d.at(lo) == x) return lo;
  if (d.at(hi) == x) return hi;
  return 0;
}

void addwrd(Dict& d, const Word& x) {
  if (d.n > d.cap) return;  // full: nothing more is stored
  if (d.n > 0 && binfnd(d, x) != 0) return;
  ++d.n;
  if (d.n > d.cap) return;
  if (size_t(d.n) > d.w.size()) d.w.resize(std::max(size_t(d.n), 2 * d.w.size()));
  if (literal) {  // store the word last and sort the whole table again
    d.w[size_t(d.n - 1)] = x;
    return sort10(d.w.data(), d.n);
  }
  // Insert at the bisected position: the same table a full re-sort would give.
  auto end = d.w.begin() + (d.n - 1);
  auto at = std::upper_bound(d.w.begin(), end, x);
  std::move_backward(at, end, end + 1);
  *at = x;
}

namespace {
uint64_t hashword(const Word& w) {
  uint64_t a, b = 0;
  std::memcpy(&a, w.c, 8);
  std::memcpy(&b, w.c + 8, 2);
  uint64_t h = (a ^ (b * 0x9e3779b97f4a7c15ULL)) * 0xff51afd7ed558ccdULL;
  return h ^ (h >> 29);
}
}  // namespace

// The hash table starts at most `first` names big and doubles as names come, so that a
// large capacity costs nothing until it is used.
Names::Names(int cap) : cap_(cap < 0 ? 0 : cap) {
  constexpr size_t first = size_t(1) << 16;
  size_t hold = std::min(size_t(cap_), first);
  size_t want = 16;
  while (want < hold * 2 + 2) want <<= 1;
  slot_.assign(want, 0);
  mask_ = want - 1;
  w_.reserve(hold);
}

void Names::grow() {
  size_t want = slot_.size() * 2;
  slot_.assign(want, 0);
  mask_ = want - 1;
  for (size_t k = 0; k < w_.size(); ++k) slot_[slot(w_[k])] = int32_t(k + 1);
}

size_t Names::slot(const Word& x) const {
  size_t i = hashword(x) & mask_;
  while (slot_[i] != 0 && !(w_[size_t(slot_[i] - 1)] == x)) i = (i + 1) & mask_;
  return i;
}

int Names::find(const Word& x) const { return slot_[slot(x)] - 1; }

int Names::add(const Word& x) {
  size_t i = slot(x);
  if (slot_[i] != 0) return slot_[i] - 1;
  if (count() >= cap_) return -1;
  w_.push_back(x);
  slot_[i] = int32_t(w_.size());
  if (w_.size() * 2 + 2 > slot_.size()) grow();
  return count() - 1;
}

std::vector<int> Names::sort(Dict& d) const {
  int n = count();
  std::vector<int> at(static_cast<size_t>(n));  // name numbers in ascending order of the names
  for (int k = 0; k < n; ++k) at[size_t(k)] = k;
  std::sort(at.begin(), at.end(), [&](int a, int b) { return w_[size_t(a)] < w_[size_t(b)]; });
  if (d.w.size() < size_t(n)) d.w.resize(size_t(n));
  std::vector<int> num(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    d.w[size_t(r)] = w_[size_t(at[size_t(r)])];
    num[size_t(at[size_t(r)])] = r + 1;
  }
  d.n = n;
  return num;
}

Bulk::Bulk(int cap) : names_(literal ? 0 : cap), lit_(literal ? cap : 0), cap_(cap < 0 ? 0 : cap) {}

int Bulk::add(const Word& x) {
  if (n_ > cap_) return n_;  // full: nothing more is kept
  if (literal) {
    addwrd(lit_, x);
    return n_ = lit_.n;
  }
  n_ = names_.add(x) < 0 ? cap_ + 1 : names_.count();
  return n_;
}

void Bulk::finish(Dict& d) {
  if (literal) {
    int k = std::min(lit_.n, cap_);
    if (d.w.size() < size_t(k)) d.w.resize(size_t(k));
    std::copy(lit_.w.begin(), lit_.w.begin() + k, d.w.begin());
    d.n = lit_.n;
    lit_ = Dict(0);
    return;
  }
  names_.sort(d);
  names_ = Names(0);  // the hash table is no longer needed
  if (n_ > cap_) d.n = cap_ + 1;
}

}  // namespace tk
