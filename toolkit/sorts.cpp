#include "toolkit/sorts.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "toolkit/literal.h"

namespace tk {

namespace heap {
namespace {
// The in-place heap sort over positions 1..n. `up(p, t)`: while building, does element p
// move down below the moving element t; `less(a, b)`: the order used when taking it apart.
template <class T, class Up, class Less>
void hsort(T* a, int n, Up up, Less less) {
  if (n < 2) return;
  auto e = [a](int i) -> T& { return a[i - 1]; };  // positions 1..n
  for (int i = 1; i <= n; ++i) {
    T t = e(i);
    int j = i;
    while (j > 1) {
      int p = j / 2;
      if (!up(e(p), t)) break;
      e(j) = e(p);
      j = p;
    }
    e(j) = t;
  }
  for (int i = n; i >= 2; --i) {
    T t = e(i);
    e(i) = e(1);
    int m = i - 1, j = 1, k = 2;
    while (k <= m) {
      if (k < m && less(e(k), e(k + 1))) ++k;
      if (!less(t, e(k))) break;
      e(j) = e(k);
      j = k;
      k = 2 * k;
    }
    e(j) = t;
  }
}

// A key with its tag, the element of sort2.
struct Pair {
  float k;
  int32_t t;
};
bool pless(const Pair& a, const Pair& b) { return a.k < b.k || (a.k == b.k && a.t < b.t); }
}  // namespace

void sort10(Word* t, int n) {
  hsort(t, n, [](const Word& p, const Word& x) { return !(x < p); },
        [](const Word& a, const Word& b) { return a < b; });
}

void sort30(Rec* t, int n) {
  hsort(t, n, [](const Rec& p, const Rec& x) { return !(x < p); },
        [](const Rec& a, const Rec& b) { return a < b; });
}

void sort(float* t, int n) {
  hsort(t, n, [](float p, float x) { return p < x || p == x; },
        [](float a, float b) { return a < b; });
}

void sort2(float* key, int32_t* tag, int n) {
  if (n < 2) return;
  std::vector<Pair> v(n);
  for (int i = 0; i < n; ++i) v[i] = {key[i], tag[i]};
  hsort(v.data(), n, pless, pless);
  for (int i = 0; i < n; ++i) key[i] = v[i].k, tag[i] = v[i].t;
}
}  // namespace heap

// Words and records that compare equal are identical, so any correct sort gives the heap
// sort's table.
void sort10(Word* t, int n) {
  if (literal) return heap::sort10(t, n);
  if (n > 1) std::sort(t, t + n);
}

void sort30(Rec* t, int n) {
  if (literal) return heap::sort30(t, n);
  if (n > 1) std::sort(t, t + n);
}

// Reals: without NaN (whose place only the heap sort decides) and signed zeros (equal to
// zero but not identical) the order is total and any correct sort agrees.
void sort(float* t, int n) {
  if (literal) return heap::sort(t, n);
  if (n < 2) return;
  for (int i = 0; i < n; ++i)
    if (std::isnan(t[i]) || (t[i] == 0 && std::signbit(t[i]))) return heap::sort(t, n);
  std::sort(t, t + n);
}

// Keys with tags: without NaN keys, (key, tag) is a total order on distinct tags.
void sort2(float* key, int32_t* tag, int n) {
  if (literal) return heap::sort2(key, tag, n);
  if (n < 2) return;
  bool seq = true;
  for (int i = 0; i < n; ++i) {
    if (std::isnan(key[i])) return heap::sort2(key, tag, n);
    seq = seq && tag[i] == i + 1;
  }
  if (!seq) {
    // Repeated tags could pair a zero with a negative zero under one tag.
    for (int i = 0; i < n; ++i)
      if (key[i] == 0 && std::signbit(key[i])) return heap::sort2(key, tag, n);
  }
  std::vector<int32_t> ix(n);
  std::iota(ix.begin(), ix.end(), 0);
  std::sort(ix.begin(), ix.end(), [&](int32_t a, int32_t b) {
    return key[a] < key[b] || (key[a] == key[b] && tag[a] < tag[b]);
  });
  std::vector<float> k2(n);
  std::vector<int32_t> t2(n);
  for (int i = 0; i < n; ++i) k2[i] = key[ix[i]], t2[i] = tag[ix[i]];
  std::copy(k2.begin(), k2.end(), key);
  std::copy(t2.begin(), t2.end(), tag);
}

void radix(std::vector<uint64_t>& a) {
  uint64_t top = 0;
  for (uint64_t x : a) top |= x;
  std::vector<uint64_t> b(a.size());
  for (int shift = 0; shift < 64 && (shift == 0 || top >> shift != 0); shift += 16) {
    std::vector<size_t> cnt(65537, 0);
    for (uint64_t x : a) ++cnt[(x >> shift & 0xffff) + 1];
    for (size_t k = 1; k < cnt.size(); ++k) cnt[k] += cnt[k - 1];
    for (uint64_t x : a) b[cnt[x >> shift & 0xffff]++] = x;
    a.swap(b);
  }
}

std::vector<uint8_t> packsorted(const std::vector<uint64_t>& a) {
  std::vector<uint8_t> p;
  p.reserve(a.size() * 2);
  uint64_t prev = 0;
  for (uint64_t x : a) {
    uint64_t d = x - prev;
    prev = x;
    while (d >= 0x80) p.push_back(uint8_t(d | 0x80)), d >>= 7;
    p.push_back(uint8_t(d));
  }
  p.shrink_to_fit();
  return p;
}

}  // namespace tk
