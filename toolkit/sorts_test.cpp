// The four sorts: the examples, hand-worked heap orders of keys that are not numbers, the
// literal heap sorts against a heap sort written out here, and the fast paths against the
// literal ones on tables full of ties, NaN keys and signed zeros.
#include "toolkit/sorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

const float nan_ = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// The heap sort step by step, positions from 1. `lt` says that one element is less than
// another; `up` says that a parent moves down while the heap is built (for single values
// also when it equals the moving element).
template <class T, class Lt, class Up>
void literal(std::vector<T>& v, Lt lt, Up up) {
  const int n = int(v.size());
  if (n < 2) return;
  auto a = [&v](int i) -> T& { return v[i - 1]; };
  for (int i = 1; i <= n; ++i) {
    T t = a(i);
    int j = i;
    while (j > 1) {
      int p = j / 2;
      if (!up(a(p), t)) break;
      a(j) = a(p);
      j = p;
    }
    a(j) = t;
  }
  for (int i = n; i >= 2; --i) {
    T t = a(i);
    a(i) = a(1);
    int m = i - 1, j = 1, k = 2;
    while (k <= m) {
      if (k < m && lt(a(k), a(k + 1))) ++k;
      if (!lt(t, a(k))) break;
      a(j) = a(k);
      j = k;
      k = 2 * k;
    }
    a(j) = t;
  }
}

void refsort(std::vector<float>& v) {
  literal(
      v, [](float a, float b) { return a < b; }, [](float p, float t) { return p < t || p == t; });
}

void refsort2(std::vector<float>& key, std::vector<int32_t>& tag) {
  std::vector<std::pair<float, int32_t>> e(key.size());
  for (size_t i = 0; i < e.size(); ++i) e[i] = {key[i], tag[i]};
  auto lt = [](const std::pair<float, int32_t>& a, const std::pair<float, int32_t>& b) {
    return a.first < b.first || (a.first == b.first && a.second < b.second);
  };
  literal(e, lt, lt);
  for (size_t i = 0; i < e.size(); ++i) key[i] = e[i].first, tag[i] = e[i].second;
}

template <class W>
void refbytes(std::vector<W>& v) {
  literal(
      v, [](const W& a, const W& b) { return std::memcmp(a.c, b.c, sizeof a.c) < 0; },
      [](const W& p, const W& t) { return std::memcmp(p.c, t.c, sizeof p.c) <= 0; });
}

// Bit patterns, so that NaNs compare and the sign of a zero counts.
std::vector<uint32_t> bits(const std::vector<float>& v) {
  std::vector<uint32_t> b(v.size());
  if (!v.empty()) std::memcpy(b.data(), v.data(), v.size() * sizeof(float));
  return b;
}

std::string show(const std::vector<float>& v) {
  std::string s;
  for (float x : v) s += (std::signbit(x) ? "-" : "+") + std::to_string(std::fabs(x)) + " ";
  return s;
}

// The routines under test: the fast ones and the literal heap sorts.
struct Sorts {
  const char* name;
  void (*s10)(tk::Word*, int);
  void (*s30)(tk::Rec*, int);
  void (*s)(float*, int);
  void (*s2)(float*, int32_t*, int);
};
const Sorts both[] = {
    {"fast", tk::sort10, tk::sort30, tk::sort, tk::sort2},
    {"heap", tk::heap::sort10, tk::heap::sort30, tk::heap::sort, tk::heap::sort2},
};

std::vector<std::string> texts(const std::vector<tk::Word>& v) {
  std::vector<std::string> t;
  for (const tk::Word& w : v) t.emplace_back(w.view());
  return t;
}
std::vector<tk::Word> words(std::initializer_list<const char*> names) {
  std::vector<tk::Word> v;
  for (const char* s : names) v.push_back(tk::word(s));
  return v;
}

TEST(sorts_test, examples) {
  for (const Sorts& f : both) {
    SCOPED_TRACE(f.name);
    // A count of 0 or 1 touches nothing; only the first n elements are sorted.
    std::vector<float> r = {3, 2, 1};
    f.s(r.data(), 0);
    f.s(r.data(), 1);
    EXPECT_EQ(r, (std::vector<float>{3, 2, 1}));
    f.s(r.data(), 2);
    EXPECT_EQ(r, (std::vector<float>{2, 3, 1}));
    std::vector<float> k = {5, 4};
    std::vector<int32_t> t = {1, 2};
    f.s2(k.data(), t.data(), 1);
    EXPECT_EQ(k, (std::vector<float>{5, 4}));
    EXPECT_EQ(t, (std::vector<int32_t>{1, 2}));
    std::vector<tk::Word> w = words({"B", "A"});
    f.s10(w.data(), 1);
    f.s10(w.data(), 0);
    EXPECT_EQ(texts(w), texts(words({"B", "A"})));

    // In order stays, descending is reversed.
    std::vector<float> up = {-2, -1, 0, 1.5f, 9}, down = {9, 1.5f, 0, -1, -2};
    f.s(up.data(), 5);
    f.s(down.data(), 5);
    EXPECT_EQ(up, (std::vector<float>{-2, -1, 0, 1.5f, 9}));
    EXPECT_EQ(down, up);
    std::vector<tk::Word> wd = words({"E", "D", "C", "B", "A"});
    f.s10(wd.data(), 5);
    EXPECT_EQ(texts(wd), texts(words({"A", "B", "C", "D", "E"})));

    // sort2 on equal keys keeps the tag order.
    std::vector<float> eq(7, 2.5f);
    std::vector<int32_t> et = {1, 2, 3, 4, 5, 6, 7};
    f.s2(eq.data(), et.data(), 7);
    EXPECT_EQ(eq, std::vector<float>(7, 2.5f));
    EXPECT_EQ(et, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));

    std::vector<float> k4 = {3, 1, 3, 2};
    std::vector<int32_t> t4 = {1, 2, 3, 4};
    f.s2(k4.data(), t4.data(), 4);
    EXPECT_EQ(k4, (std::vector<float>{1, 2, 3, 3}));
    EXPECT_EQ(t4, (std::vector<int32_t>{2, 4, 1, 3}));

    // Byte order: capitals before small letters, a word before its longer forms, digits
    // before letters, bytes above 127 last.
    std::vector<tk::Word> bw = words({"abc", "\xe9", "ABC", "AB", "A", "1X", "ABCD"});
    f.s10(bw.data(), int(bw.size()));
    EXPECT_EQ(texts(bw), texts(words({"1X", "A", "AB", "ABC", "ABCD", "abc", "\xe9"})));

    // Records by their whole 30 characters: first, then second, then third word.
    auto rec = [](const char* a, const char* b, const char* c) {
      return tk::rec(tk::word(a), tk::word(b), tk::word(c));
    };
    std::vector<tk::Rec> rs = {rec("S2", "A", "1"), rec("S1", "B", "1"),  rec("S1", "A", "2"),
                               rec("S1", "A", "1"), rec("S10", "A", "1"), rec("S1", "A", "10")};
    f.s30(rs.data(), int(rs.size()));
    const std::vector<tk::Rec> want = {rec("S1", "A", "1"),  rec("S1", "A", "10"),
                                       rec("S1", "A", "2"),  rec("S1", "B", "1"),
                                       rec("S10", "A", "1"), rec("S2", "A", "1")};
    EXPECT_TRUE(rs == want);

    // Negative values first; zeros of either sign together.
    std::vector<float> z = {3, -0.0f, -1, 0.0f, -5, 2};
    f.s(z.data(), 6);
    EXPECT_EQ(z, (std::vector<float>{-5, -1, 0, 0, 2, 3}));
  }
}

// Orders worked by hand from the heap sort's steps: a NaN compares false with everything,
// so it stays where the steps leave it; while the heap is built a parent moves down also
// when it equals the moving value, which decides where the zeros of either sign go.
TEST(sorts_test, hand_worked_heap_orders) {
  struct Case {
    std::vector<float> in, want;
  };
  const Case cases[] = {
      {{1, nan_, 2}, {nan_, 1, 2}},         {{nan_, 2, 1}, {1, 2, nan_}},
      {{0.0f, -0.0f, 1}, {0.0f, -0.0f, 1}}, {{0.0f, -0.0f}, {0.0f, -0.0f}},
      {{-0.0f, 0.0f}, {-0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.in));
    std::vector<float> r = c.in;
    refsort(r);
    EXPECT_EQ(bits(r), bits(c.want)) << "reference: " << show(r);
    for (const Sorts& f : both) {
      std::vector<float> v = c.in;
      f.s(v.data(), int(v.size()));
      EXPECT_EQ(bits(v), bits(c.want)) << f.name << ": " << show(v);
    }
  }

  // sort2: keys 1, NaN, 2 with tags 1, 2, 3 give NaN, 1, 2 with tags 2, 1, 3.
  for (const Sorts& f : both) {
    std::vector<float> k = {1, nan_, 2};
    std::vector<int32_t> t = {1, 2, 3};
    f.s2(k.data(), t.data(), 3);
    EXPECT_TRUE(std::isnan(k[0])) << f.name;
    EXPECT_EQ(k[1], 1.0f);
    EXPECT_EQ(k[2], 2.0f);
    EXPECT_EQ(t, (std::vector<int32_t>{2, 1, 3})) << f.name;
  }
}

// A random table from a pool of values.
std::vector<float> draw(std::mt19937& rng, const std::vector<float>& pool, int n) {
  std::vector<float> v(n);
  for (float& x : v) x = pool[rng() % pool.size()];
  return v;
}

const std::vector<float> pools[] = {
    {-inf, -2, -1, -0.0f, 0.0f, 0.5f, 1, 2, inf, nan_, std::copysign(nan_, -1.0f)},
    {-1, -0.0f, 0.0f, 1, 2.5f},  // signed zeros, no NaN
    {-3, -1, 0.25f, 1, 7},       // plain ties
    {nan_, 1, 2, 3},
};

// A pool of many distinct values with an occasional NaN.
std::vector<float> spread(std::mt19937& rng, int n, bool withnan) {
  std::uniform_real_distribution<float> u(-1000, 1000);
  std::vector<float> v(n);
  for (float& x : v) x = (withnan && rng() % 50 == 0) ? nan_ : std::round(u(rng) * 4) / 4;
  return v;
}

bool sanitized() { return std::getenv("CHAIN_SANITIZED") != nullptr; }

// The literal heap sorts of the toolkit follow the steps written out above.
TEST(sorts_test, heap_follows_the_steps) {
  std::mt19937 rng(17);
  for (int n : {2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 100, 1001}) {
    for (int trial = 0; trial < (n < 20 ? 300 : 20); ++trial) {
      const std::vector<float>& pool = pools[trial % 4];
      std::vector<float> v = trial % 5 == 4 ? spread(rng, n, true) : draw(rng, pool, n);
      std::vector<float> a = v, b = v;
      refsort(a);
      tk::heap::sort(b.data(), n);
      ASSERT_EQ(bits(b), bits(a)) << "sort of " << show(v);

      std::vector<float> ka = v, kb = v;
      std::vector<int32_t> ta(n), tb(n);
      std::iota(ta.begin(), ta.end(), 1);
      std::iota(tb.begin(), tb.end(), 1);
      refsort2(ka, ta);
      tk::heap::sort2(kb.data(), tb.data(), n);
      ASSERT_EQ(bits(kb), bits(ka)) << "sort2 of " << show(v);
      ASSERT_EQ(tb, ta) << "sort2 of " << show(v);
    }
  }
  for (int n : {2, 3, 7, 64, 1000}) {
    std::vector<tk::Word> w(n);
    for (tk::Word& x : w) x = tk::word(std::string(1, "AB a"[rng() % 4]) + "ab"[rng() % 2]);
    std::vector<tk::Word> a = w, b = w;
    refbytes(a);
    tk::heap::sort10(b.data(), n);
    EXPECT_EQ(texts(b), texts(a));
  }
}

// Sorts a copy of `v` of size n with sentinels after it, checks that they stay.
template <class F>
std::vector<float> guarded(const std::vector<float>& v, F f) {
  std::vector<float> g = v;
  g.push_back(-12345.0f);
  g.push_back(nan_);
  f(g.data(), int(v.size()));
  EXPECT_EQ(g[v.size()], -12345.0f);
  EXPECT_TRUE(std::isnan(g[v.size() + 1]));
  g.resize(v.size());
  return g;
}

TEST(sorts_test, fast_reals_equal_the_heap_sort) {
  std::mt19937 rng(23);
  const int big = sanitized() ? 100000 : 1000000;
  for (int n : {0, 1, 2, 3, 5, 8, 13, 31, 64, 100, 257, 1000, 4096, 30000, big}) {
    int trials = n < 100 ? 200 : n < 5000 ? 20 : 2;
    for (int trial = 0; trial < trials; ++trial) {
      SCOPED_TRACE("n " + std::to_string(n) + " trial " + std::to_string(trial));
      std::vector<float> v;
      switch (trial % 6) {
        case 4:
          v = spread(rng, n, true);
          break;
        case 5:
          v = spread(rng, n, false);
          break;
        default:
          v = draw(rng, pools[trial % 4], n);
      }
      std::vector<float> h = guarded(v, tk::heap::sort), s = guarded(v, tk::sort);
      ASSERT_EQ(bits(s), bits(h));

      // sort2 with the tags the callers give: the positions before the sort.
      std::vector<float> kh = v, ks = v;
      std::vector<int32_t> th(n), ts(n);
      std::iota(th.begin(), th.end(), 1);
      std::iota(ts.begin(), ts.end(), 1);
      kh.push_back(7), ks.push_back(7), th.push_back(-9), ts.push_back(-9);
      tk::heap::sort2(kh.data(), th.data(), n);
      tk::sort2(ks.data(), ts.data(), n);
      ASSERT_EQ(ks[n], 7.0f);
      ASSERT_EQ(ts[n], -9);
      ASSERT_EQ(bits(ks), bits(kh));
      ASSERT_EQ(ts, th);

      // Without NaN keys the result is ascending, and for sort2 exactly the order by key
      // and then tag.
      if (std::none_of(v.begin(), v.end(), [](float x) { return std::isnan(x); })) {
        ASSERT_TRUE(std::is_sorted(s.begin(), s.end()));
        std::vector<std::pair<float, int32_t>> e(n);
        for (int i = 0; i < n; ++i) e[i] = {v[i], i + 1};
        std::sort(e.begin(), e.end());
        for (int i = 0; i < n; ++i) {
          ASSERT_EQ(ts[i], e[i].second);
          ASSERT_EQ(std::signbit(ks[i]), std::signbit(e[i].first));
        }
      }
    }
  }
}

// Among equal keys the tags decide, whatever tags are given.
TEST(sorts_test, sort2_orders_equal_keys_by_tag) {
  std::mt19937 rng(29);
  for (int n : {2, 10, 1000, 100000}) {
    std::vector<float> k = draw(rng, pools[2], n), kh = k;
    std::vector<int32_t> t(n);
    std::iota(t.begin(), t.end(), 1);
    std::shuffle(t.begin(), t.end(), rng);
    std::vector<int32_t> th = t;
    std::vector<std::pair<float, int32_t>> e(n);
    for (int i = 0; i < n; ++i) e[i] = {k[i], t[i]};
    std::sort(e.begin(), e.end());
    tk::sort2(k.data(), t.data(), n);
    tk::heap::sort2(kh.data(), th.data(), n);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(k[i], e[i].first);
      ASSERT_EQ(t[i], e[i].second);
    }
    EXPECT_EQ(t, th);
  }
}

// Texts of a small alphabet: many equal words and records.
tk::Word shortword(std::mt19937& rng, int maxlen) {
  static const char alphabet[] = {'A', 'a', '0', ' ', '\xe9', '\x7f'};
  std::string s(rng() % (maxlen + 1), ' ');
  for (char& ch : s) ch = alphabet[rng() % sizeof alphabet];
  return tk::word(s);
}

TEST(sorts_test, fast_texts_equal_the_heap_sort) {
  std::mt19937 rng(31);
  const int big = sanitized() ? 100000 : 1000000;
  for (int n : {0, 1, 2, 3, 5, 17, 100, 1000, 20000, big}) {
    int trials = n < 1000 ? 50 : 2;
    for (int trial = 0; trial < trials; ++trial) {
      SCOPED_TRACE("n " + std::to_string(n) + " trial " + std::to_string(trial));
      int maxlen = 1 + trial % 3;
      std::vector<tk::Word> w(n + 1);
      for (tk::Word& x : w) x = shortword(rng, maxlen);
      std::vector<tk::Word> wh = w, wr = w;
      tk::sort10(w.data(), n);
      tk::heap::sort10(wh.data(), n);
      std::sort(wr.begin(), wr.begin() + n);
      ASSERT_TRUE(w == wh);  // the word after the n-th is untouched in both
      ASSERT_TRUE(w == wr);

      std::vector<tk::Rec> r(n + 1);
      for (tk::Rec& x : r)
        x = tk::rec(shortword(rng, maxlen), shortword(rng, 2), shortword(rng, 1));
      std::vector<tk::Rec> rh = r, rr = r;
      tk::sort30(r.data(), n);
      tk::heap::sort30(rh.data(), n);
      std::sort(rr.begin(), rr.begin() + n);
      ASSERT_TRUE(r == rh);
      ASSERT_TRUE(r == rr);
    }
  }
}

TEST(sorts, packsorted_gives_the_numbers_back) {
  std::mt19937_64 rng(7);
  std::vector<uint64_t> many(100000);
  for (uint64_t& x : many) x = rng() >> (rng() % 64);
  std::sort(many.begin(), many.end());
  const std::vector<std::vector<uint64_t>> cases = {
      {},
      {0},
      {0, 0, 0, 1},
      {127, 128, 16383, 16384},
      {5, 5, uint64_t(1) << 63, ~uint64_t(0)},
      many,
  };
  for (const auto& a : cases) {
    const std::vector<uint8_t> p = tk::packsorted(a);
    std::vector<uint64_t> back(a.size());
    tk::forsorted(p, a.size(), [&](size_t k, uint64_t x) { back[k] = x; });
    EXPECT_EQ(back, a);
  }
  EXPECT_EQ(tk::packsorted({0, 1, 2}).size(), 3u);  // a byte each for small steps
}

// Keys of widths from one bit to 64 (one pass to four), against std::sort.
TEST(sorts, radix_sorts_keys_of_any_width) {
  std::mt19937_64 rng(11);
  for (int bits : {1, 3, 16, 17, 35, 48, 64})
    for (size_t n : {size_t(0), size_t(1), size_t(1000), size_t(300001)}) {
      std::vector<uint64_t> a(n);
      for (uint64_t& x : a) x = bits == 64 ? rng() : rng() & ((uint64_t(1) << bits) - 1);
      if (n > 1) a[n / 2] = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;  // the widest key
      std::vector<uint64_t> want = a;
      std::sort(want.begin(), want.end());
      tk::radix(a);
      ASSERT_EQ(a, want) << bits << " bits, " << n << " keys";
    }
}

}  // namespace
