// The indexed neighbour search and the distance stage against the literal ranking: every
// pair's stored distance, all of a row sorted by the heap sort, the first records written
// under the record layout. Inputs are built to tie: small integer grids with repeated
// points, coordinates where the rounding of differences merges distances, far and
// overflowing places, and infinite coordinates whose rows hold not-a-number distances.
#include "distances/near.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "toolkit/dict.h"
#include "distances/dists.h"
#include "toolkit/records.h"
#include "toolkit/sorts.h"

namespace {

using distances::Nb;

constexpr float inf = std::numeric_limits<float>::infinity();

// The stored distance written out step by step.
float refdst(float x1, float y1, float x2, float y2) {
  const float dx = x1 - x2;
  const float dy = y1 - y2;
  const double s = double(dx) * double(dx) + double(dy) * double(dy);
  return float(std::sqrt(s));
}

bool same(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

struct Case {
  std::string name;
  std::vector<float> x, y;  // coordinates of sample i + 1
};

// n points on a g x g integer grid, a share of them repeating an earlier point.
Case grid(const char* name, int n, int g, double rep, uint32_t seed) {
  std::mt19937 r(seed);
  Case c{name, {}, {}};
  for (int i = 0; i < n; ++i) {
    if (i > 0 && std::uniform_real_distribution<>(0, 1)(r) < rep) {
      const int k = int(r() % uint32_t(i));
      c.x.push_back(c.x[k]), c.y.push_back(c.y[k]);
    } else {
      c.x.push_back(float(r() % uint32_t(g))), c.y.push_back(float(r() % uint32_t(g)));
    }
  }
  return c;
}

std::vector<Case> cases() {
  std::vector<Case> v;
  v.push_back(grid("grid12", 900, 12, 0.0, 1));
  v.push_back(grid("grid60rep", 1300, 60, 0.15, 2));
  {
    // Near 3e7 floats are 2 apart: offsets round together and so do the differences.
    Case c = grid("offset3e7", 800, 40, 0.05, 3);
    for (auto& x : c.x) x = 3.0e7f + x * 0.75f;
    for (auto& y : c.y) y = -3.0e7f + y * 1.25f;
    v.push_back(c);
  }
  {
    // A small cluster near 0 and a band of places above 2^24, where floats are 2 apart:
    // the differences round (some down, some up) and the rows that reach into the band tie
    // at every rank; the band's y offset puts the squares near the rounding midpoints.
    Case c{"rounded", {}, {}};
    std::mt19937 r(10);
    for (int i = 0; i < 900; ++i) {
      if (i % 9 == 0) {
        c.x.push_back(float(r() % 8) * 0.5f - 0.75f), c.y.push_back(float(r() % 8));
      } else {
        c.x.push_back(16777216.0f + 2.0f * float(r() % 6)),
            c.y.push_back(3000.0f + float(r() % 3000));
      }
    }
    v.push_back(c);
  }
  {
    Case c{"uniform", {}, {}};
    std::mt19937 r(4);
    std::uniform_real_distribution<float> u(0, 1000);
    for (int i = 0; i < 700; ++i) c.x.push_back(u(r)), c.y.push_back(u(r));
    v.push_back(c);
  }
  {
    // Mostly one spot, with -0 beside 0 and a few other places.
    Case c = grid("onespot", 600, 3, 0.0, 5);
    for (size_t i = 0; i < c.x.size(); ++i)
      if (i % 7 != 0) c.x[i] = (i % 2) ? -0.0f : 0.0f, c.y[i] = 0.0f;
    v.push_back(c);
  }
  {
    // A grid with far places (distances of 100000 and more), differences that overflow
    // to infinity, and infinite coordinates.
    Case c = grid("far", 1000, 30, 0.1, 6);
    std::mt19937 r(7);
    const float odd[] = {250000.0f, -180000.0f, 3.0e38f, -3.0e38f, 2.5e38f, inf, -inf};
    for (size_t i = 0; i < c.x.size(); ++i) {
      const uint32_t u = r() % 100;
      if (u < 8)
        c.x[i] = odd[r() % 7];
      else if (u < 16)
        c.y[i] = odd[r() % 7];
      else if (u < 18)
        c.x[i] = odd[r() % 7], c.y[i] = odd[r() % 7];
    }
    v.push_back(c);
  }
  {
    // Every sample at an infinite place: all rows literal.
    Case c = grid("allinf", 320, 4, 0.0, 8);
    for (size_t i = 0; i < c.x.size(); ++i)
      if (i % 3 == 0)
        c.x[i] = inf;
      else if (i % 3 == 1)
        c.y[i] = -inf;
      else
        c.x[i] = -inf, c.y[i] = inf;
    v.push_back(c);
  }
  {
    // An undefined coordinate makes every row literal.
    Case c = grid("nan", 300, 10, 0.1, 9);
    c.x[17] = std::numeric_limits<float>::quiet_NaN();
    c.y[200] = inf;
    v.push_back(c);
  }
  return v;
}

// The full literal ranking of every row: tags and keys after the heap sort.
struct Ref {
  int n;
  std::vector<int32_t> tag;  // tag[(j - 1) * n + r]: sample at rank r + 1 in row j
  std::vector<float> key;
};

Ref literal(const Case& c) {
  const int n = int(c.x.size());
  Ref f{n, std::vector<int32_t>(size_t(n) * n), std::vector<float>(size_t(n) * n)};
  for (int j = 0; j < n; ++j) {
    float* key = &f.key[size_t(j) * n];
    int32_t* tag = &f.tag[size_t(j) * n];
    for (int k = 0; k < n; ++k) key[k] = refdst(c.x[j], c.y[j], c.x[k], c.y[k]), tag[k] = k + 1;
    tk::heap::sort2(key, tag, n);
  }
  return f;
}

std::vector<int> counts(int n) { return {1, 2, 5, 17, 60, 111, n / 8 + 1, n - 1, n}; }

TEST(near_test, index_gives_the_heap_sort_ranking) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const int n = int(c.x.size());
    const Ref ref = literal(c);
    const distances::Index ix(c.x.data(), c.y.data(), n);
    const size_t un = c.x.size();
    std::vector<Nb> out(un), heap;
    std::vector<float> dist(un);
    std::vector<int32_t> index(un), tags(un);
    int tree = 0, lit = 0;
    for (const int kk : counts(n)) {
      SCOPED_TRACE(kk);
      for (int j = 1; j <= n; ++j) {
        const int32_t* rt = &ref.tag[size_t(j - 1) * n];
        const float* rk = &ref.key[size_t(j - 1) * n];
        if (ix.literal(j)) {
          ++lit;
          distances::litrow(ix, c.x[j - 1], c.y[j - 1], kk, tags.data(), dist.data(), index.data());
          for (int r = 0; r < kk; ++r)
            ASSERT_EQ(tags[r], rt[r]) << "row " << j << " rank " << r + 1;
          continue;
        }
        ++tree;
        ix.nearest(j, kk, out.data(), heap);
        for (int r = 0; r < kk; ++r) {
          ASSERT_EQ(out[r].t, rt[r]) << "row " << j << " rank " << r + 1;
          ASSERT_TRUE(same(out[r].d, rk[r])) << "row " << j << " rank " << r + 1;
          ASSERT_EQ(ix.order()[size_t(out[r].q)], out[r].t);
        }
      }
    }
    // Each input exercises the path it was built for.
    if (c.name == "allinf" || c.name == "nan") {
      EXPECT_EQ(tree, 0);
    } else {
      EXPECT_GT(tree, 0);
    }
    if (c.name == "far" || c.name == "allinf" || c.name == "nan") {
      EXPECT_GT(lit, 0);
    }
  }
}

// 20 characters of a word: the names of one sample number.
std::vector<std::string> names(int n) {
  std::vector<std::string> v;
  const char* pat[] = {"S%d", "%09d", "site_%05d", "ABCDE%05d", "x%d"};
  for (int i = 0; i < n; ++i) {
    char b[32];
    std::snprintf(b, sizeof b, pat[i % 5], i);
    v.push_back(b);
  }
  return v;
}

TEST(dists_test, file_and_console_match_the_literal_stage) {
  static const tk::Layout lay("(2A10,I5,1X,F6.0)");
  for (const Case& c0 : cases()) {
    if (c0.x.size() > 1000) continue;
    SCOPED_TRACE(c0.name);
    // Number the names as a dictionary does; coordinates follow the numbers.
    const int n = int(c0.x.size());
    tk::Dict sa(n);
    for (const auto& s : names(n)) tk::addwrd(sa, tk::word(s));
    ASSERT_EQ(sa.n, n);
    const Ref ref = literal(c0);
    for (const int nn : {-2, 0, 1, 3, 40, n + 3}) {
      SCOPED_TRACE(nn);
      std::string want, wantcon;
      {
        tk::Out f(&want), con(&wantcon);
        for (int j = 1; j <= n; ++j) {
          if (j % 100 == 0) tk::putf(con, {"Calculating distances   ", int32_t(n)});
          for (int r = 0; r < std::min(nn, n); ++r) {
            const int32_t k = ref.tag[size_t(j - 1) * n + r];
            tk::put(f, lay, {sa.at(j), sa.at(k), int32_t(r + 1), ref.key[size_t(j - 1) * n + r]});
          }
        }
        f.flush(), con.flush();
      }
      for (const int nthr : {1, 3}) {
        std::string got, gotcon;
        {
          tk::Out f(&got), con(&gotcon);
          distances::dists(f, con, sa, c0.x.data(), c0.y.data(), nn, nthr);
          f.flush(), con.flush();
        }
        ASSERT_EQ(gotcon, wantcon);
        ASSERT_EQ(got.size(), want.size()) << nthr << " threads";
        ASSERT_TRUE(got == want) << nthr << " threads";
      }
    }
  }
}

TEST(edrec_test, same_bytes_as_the_layout) {
  static const tk::Layout lay("(2A10,I5,1X,F6.0)");
  struct R {
    const char *a, *b;
    int32_t r;
    float d;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<R> t = {
      {"A", "B", 1, 0.0f},        {"ABCDEFGHIJ", "KLMNOPQRST", 2, 5.0f},
      {"a b", "\xe9", 3, 0.3f},   {"S", "T", 99999, 0.5f},
      {"S", "T", 100000, 1.5f},   {"S", "T", 123456789, 2.5f},
      {"S", "T", 0, 3.5f},        {"S", "T", -7, 6.7082039f},
      {"S", "T", 1, 99998.5f},    {"S", "T", 1, 99999.49f},
      {"S", "T", 1, 99999.5f},    {"S", "T", 1, 100000.0f},
      {"S", "T", 1, 1.0e30f},     {"S", "T", 1, inf},
      {"S", "T", 1, nan},         {"S", "T", 1, 1.0e-45f},
      {"S", "T", 1, 0.49999997f}, {"S", "T", 1, 0.50000006f},
      {"S", "T", 1, 15000.0f},    {"S", "T", 1, 8388607.5f},
      {"S", "T", 1, -0.0f},       {"S", "T", 1, -0.4f},
      {"S", "T", 1, -3.0f},       {"S", "T", 1, std::nextafter(99999.5f, 0.0f)},
  };
  std::mt19937 rng(11);
  for (int i = 0; i < 20000; ++i) {
    float d;
    const uint32_t k = rng() % 3;
    if (k == 0)
      d = float(rng() % 200000) / 2.0f;  // whole numbers and halves
    else if (k == 1)
      d = std::uniform_real_distribution<float>(0, 120000)(rng);
    else
      d = std::ldexp(float(rng() % 1000) / 1000.0f, int(rng() % 40) - 20);
    t.push_back({"n", "m", int32_t(rng() % 200000), d});
  }
  for (const R& c : t) {
    std::string want;
    {
      tk::Out o(&want);
      tk::put(o, lay, {tk::word(c.a), tk::word(c.b), c.r, c.d});
      o.flush();
    }
    char got[33];
    distances::edrec(got, tk::word(c.a), tk::word(c.b), c.r, c.d);
    ASSERT_EQ(std::string(got, 33), want) << "rank " << c.r << " distance " << c.d;
  }
}

}  // namespace
