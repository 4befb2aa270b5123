/*
 * Keeps distinct words in byte order, numbered from 1. addwrd inserts each word in place, so the
 * table is sorted after every call, while Bulk gathers words in a hash table and sorts once in
 * finish. In both, a count of cap + 1 marks overflow.
 */
#include "dict.h"

#include <algorithm>

namespace tk {

int binfnd(const Dict& d, const Word& x) {
  // n may be cap + 1, one past the last stored word.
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

Bulk::Bulk(int cap) : cap_(cap < 0 ? 0 : cap) {
  // A power of two lets the mask wrap the probe, and spare slots guarantee an empty one that ends
  // it: cap 8 needs 18, so 32.
  size_t want = 16;
  while (want < size_t(cap_) * 2 + 2) want <<= 1;
  keys_.resize(want);
  used_.assign(want, 0);
  mask_ = want - 1;
}

bool Bulk::insert(const Word& x) {
  size_t i = hashword(x) & mask_;
  while (used_[i]) {
    if (keys_[i] == x) return false;
    i = (i + 1) & mask_;
  }
  // Tested after the probe, so a known word leaves a full table's count at cap.
  if (n_ == cap_) {
    n_ = cap_ + 1;  // full: the word is not kept
    return true;
  }
  used_[i] = 1;
  keys_[i] = x;
  ++n_;
  return true;
}

int Bulk::add(const Word& x) {
  if (n_ <= cap_) insert(x);
  return n_;
}

void Bulk::finish(Dict& d) {
  int kept = n_ > cap_ ? cap_ : n_;
  if (d.w.size() < size_t(kept)) d.w.resize(kept);
  d.n = 0;
  for (size_t i = 0; i < used_.size(); ++i)
    if (used_[i]) d.w[d.n++] = keys_[i];
  std::sort(d.w.begin(), d.w.begin() + d.n);
  keys_.clear(), keys_.shrink_to_fit();
  used_.clear(), used_.shrink_to_fit();
  // The loop above counted only kept words, so the overflow mark is restored last.
  if (n_ > cap_) d.n = cap_ + 1;
}

}  // namespace tk
