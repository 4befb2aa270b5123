// The computing stages of the weights program on small tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "bench/gen.h"
#include "weights/inputs.h"
#include "weights/simil.h"
#include "toolkit/sorts.h"

namespace {

using weights::Obs;
using weights::Tables;

std::string f74(float v) {
  char b[7];
  tk::edf(b, 7, 4, double(v));
  return std::string(b, 7);
}

TEST(isort, ordersLikeAnyCorrectSort) {
  std::vector<std::vector<int32_t>> cases = {
      {}, {5}, {1, 2, 3}, {3, 2, 1}, {0, -4, 0, -2, -9, 0}, {7, 7, 7, 7}, {2, -1}};
  gen::Rng g(11);
  for (int n : {17, 100, 1000}) {
    std::vector<int32_t> v(static_cast<size_t>(n));
    for (auto& x : v) x = int32_t(g.below(21)) - 10;
    cases.push_back(v);
  }
  for (auto v : cases) {
    std::vector<int32_t> want = v;
    std::sort(want.begin(), want.end());
    weights::isort(v.data(), int(v.size()));
    EXPECT_EQ(v, want);
  }
  int32_t one[2] = {9, 1};  // only the first n entries are touched
  weights::isort(one, 1);
  EXPECT_EQ(one[1], 1);
}

TEST(rankw, weightsOfRanks) {
  // Rank 2 of 10 and distance rank 3 of 20, and their product.
  EXPECT_EQ(f74(weights::rankw(2, 10)), " 0.9606");
  EXPECT_EQ(f74(weights::rankw(3, 20)), " 0.9606");
  EXPECT_EQ(f74(weights::rankw(2, 10) * weights::rankw(3, 20)), " 0.9227");
  EXPECT_EQ(weights::rankw(1, 10), 1.0f);
  EXPECT_EQ(weights::rankw(1, 1), 1.0f);
  // An unlisted neighbour has rank 0: (1 - (1/100)^2)^4.
  EXPECT_EQ(f74(weights::rankw(0, 100)), " 0.9996");
  // With 100 distance ranks, rank 96 still passes 0.00005 and rank 97 does not.
  EXPECT_GT(weights::rankw(96, 100), 0.00005f);
  EXPECT_LT(weights::rankw(97, 100), 0.00005f);
  EXPECT_EQ(f74(weights::rankw(20, 20)), " 0.0001");  // the largest rank: near 0, not 0
  // Each step rounded to 32 bits, the square before the subtraction.
  float x = 2.0f / 7.0f, sq = x * x, u = 1.0f - sq, u2 = u * u;
  EXPECT_EQ(weights::rankw(3, 7), u2 * u2);
}

TEST(rankof, wholeNumberOfARankValue) {
  const float inf = std::numeric_limits<float>::infinity();
  struct C {
    float v;
    int32_t want;
  } cases[] = {{3.0f, 3},
               {3.9f, 3},
               {-3.9f, -3},
               {0.5f, 0},
               {std::nanf(""), 0},
               {1e10f, std::numeric_limits<int32_t>::max()},
               {inf, std::numeric_limits<int32_t>::max()},
               {-1e10f, std::numeric_limits<int32_t>::min()},
               {-inf, std::numeric_limits<int32_t>::min()},
               {2147483520.0f, 2147483520}};
  for (const C& c : cases) EXPECT_EQ(weights::rankof(c.v), c.want) << c.v;
}

// Random training lines over n samples and s species, with repeated lines, numbered.
Tables randomtables(int n, int s, int lines, uint64_t seed) {
  Tables t;
  gen::Rng g(seed);
  t.sa.n = n, t.sp.n = s;
  for (int k = 0; k < lines; ++k) {
    // Skewed towards low numbers so that some species are common and some samples rich.
    int a = 1 + int(g.below(uint64_t(n)) * g.below(uint64_t(n) + 1) / uint64_t(n + 1));
    int b = 1 + int(g.below(uint64_t(s)) * g.below(uint64_t(s) + 1) / uint64_t(s + 1));
    t.ddji.push_back({uint16_t(b), uint16_t(a)});
    if (g.below(10) == 0) t.ddji.push_back(t.ddji.back());
  }
  return t;
}

TEST(simcnt, matchesSpeciesBySpeciesCount) {
  struct C {
    int n, s, lines;
  } cases[] = {{1, 1, 1},    {2, 3, 0},       {7, 5, 40},      {8, 64, 300},
               {9, 65, 300}, {17, 130, 2000}, {33, 200, 9000}, {70, 20, 3000}};
  int seed = 1;
  for (const C& c : cases) {
    Tables t = randomtables(c.n, c.s, c.lines, uint64_t(seed++));
    std::string con;
    tk::Out o(&con);
    weights::Totals tot = weights::totals(t, o);
    std::vector<float> slow = weights::simlit(t, tot);
    EXPECT_EQ(weights::simcnt(t, o), slow) << c.n << " samples, " << c.s << " species";
    EXPECT_EQ(weights::simcnt(t, o, false), slow) << c.n << " samples, " << c.s << " species";
  }
}

TEST(simcnt, countsDistinctSharedSpecies) {
  // Sample 1: species 1, 2, 2 (a repeated line), 3; sample 2: species 2, 3, 4; sample 3: none
  // shared with the others.
  Tables t;
  t.sa.n = 3, t.sp.n = 5;
  t.ddji = {{1, 1}, {2, 1}, {2, 1}, {3, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 3}};
  std::string con;
  tk::Out o(&con);
  weights::Totals tot = weights::totals(t, o);
  EXPECT_EQ(tot.itot, (std::vector<int32_t>{4, 3, 1}));
  EXPECT_EQ(tot.jtot, (std::vector<int32_t>{1, 3, 2, 1, 1}));
  EXPECT_EQ(weights::simcnt(t, o), (std::vector<float>{3, 2, 0, 2, 3, 0, 0, 0, 1}));
  EXPECT_EQ(con, "");  // progress only every 20000 records
}

TEST(simcnt, progressEvery20000Records) {
  Tables t;
  t.sa.n = 1, t.sp.n = 1;
  t.ddji.assign(40001, Obs{1, 1});
  std::string con;
  tk::Out o(&con);
  weights::Totals tot = weights::totals(t, o);
  EXPECT_EQ(tot.itot[0], 40001);
  std::vector<float> c = weights::simcnt(t, o);
  EXPECT_EQ(c[0], 1.0f);
  o.flush();
  EXPECT_EQ(con,
            "  Calculating totals 20000\n  Calculating totals 40000\n"
            "  Similarities 20000\n  Similarities 40000\n");
}

// The literal ranking: a tagged heap sort of the row, read from its end.
std::vector<int32_t> literalpick(const std::vector<float>& v, int k) {
  int n = int(v.size());
  std::vector<float> key = v;
  std::vector<int32_t> tag(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) tag[size_t(j)] = j + 1;
  tk::heap::sort2(key.data(), tag.data(), n);
  std::vector<int32_t> r;
  for (int q = 0; q < k && q < n; ++q) r.push_back(tag[size_t(n - 1 - q)] - 1);
  return r;
}

TEST(first, sameRanksAsTheTaggedHeapSort) {
  const float inf = std::numeric_limits<float>::infinity();
  gen::Rng g(5);
  for (int trial = 0; trial < 300; ++trial) {
    int n = 1 + int(g.below(60));
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v) {
      switch (g.below(6)) {
        case 0:
          x = 0.0f;
          break;  // many ties at zero, as unlisted samples give
        case 1:
          x = 1000000.0f;
          break;
        case 2:
          x = inf;
          break;  // a pair listed many times
        case 3:
          x = float(g.below(4)) / 3.0f;
          break;
        default:
          x = float(g.below(8)) * 125000.0f;
          break;
      }
    }
    if (trial % 10 == 0) v[g.below(uint64_t(n))] = std::nanf("");  // takes the literal path
    for (int k : {1, 2, n / 2, n, n + 3}) {
      std::vector<int32_t> got(size_t(std::max(k, 1)), -1);
      weights::first(v.data(), n, k, got.data());
      got.resize(size_t(std::min(k, n)));
      EXPECT_EQ(got, literalpick(v, k)) << "trial " << trial << " k " << k;
    }
  }
}

TEST(number, namesInByteOrderAndLinesRenumbered) {
  std::string con;
  tk::Out o(&con);
  // Blank, all-blank and one-token lines set no words and are passed over; a tab belongs to
  // its token, and a tab sorts before the blank that pads a shorter name.
  tk::In f(std::string_view("b x\n\na y extra\r\nB y\nb y\n   \nlone\nb\tx y"));
  weights::Training tr;
  weights::readspec(f, o, tr);
  Tables t;
  weights::number(tr, t);
  std::vector<std::string> sa, sp;
  for (int i = 1; i <= t.sa.n; ++i) sa.push_back(std::string(t.sa.at(i).view()));
  for (int i = 1; i <= t.sp.n; ++i) sp.push_back(std::string(t.sp.at(i).view()));
  EXPECT_EQ(sa,
            (std::vector<std::string>{"B         ", "a         ", "b\tx       ", "b         "}));
  EXPECT_EQ(sp, (std::vector<std::string>{"x         ", "y         "}));
  std::vector<std::pair<int, int>> got;  // (species, sample) in file order
  for (Obs x : t.ddji) got.push_back({x.sp, x.sa});
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{1, 4}, {2, 2}, {2, 1}, {2, 4}, {2, 3}}));
  EXPECT_EQ(con, "");
}

// Lines handed over in memory give the tables, progress lines and capacity stop of the
// same lines read from a file: names met again in any order, 25,000 lines (a progress
// line), and 4,001 samples (one past the capacity).
TEST(readspec, linesInMemoryReadLikeTheirFile) {
  for (int nsa : {300, 4001}) {
    std::vector<std::string> sn, pn;
    for (int k = 0; k < nsa; ++k) sn.push_back("S" + std::to_string((k * 7919) % nsa));
    for (int k = 0; k < 50; ++k) pn.push_back("P" + std::to_string(50 - k));
    std::vector<weights::TrainingPairs::Rec> recs;
    for (uint32_t m = 0; m < 25000; ++m) recs.push_back({m % uint32_t(nsa), (m * 31u) % 50u});
    std::string text;
    for (const auto& r : recs) text += sn[r.s] + " " + pn[r.sp] + "\n";
    std::vector<tk::Word> sw, pw;
    for (const auto& x : sn) sw.push_back(tk::word(x));
    for (const auto& x : pn) pw.push_back(tk::word(x));
    weights::TrainingPairs sm;
    sm.sw = sw.data(), sm.pw = pw.data(), sm.nsw = sw.size(), sm.npw = pw.size();
    sm.rec = recs.data(), sm.n = int64_t(recs.size());
    struct Got {
      std::string con, stop;
      Tables t;
    };
    auto load = [&](bool mem) {
      Got g;
      tk::Out o(&g.con);
      tk::In f{std::string_view(text)};
      weights::Training tr;
      try {
        weights::readspec(f, o, tr, mem ? &sm : nullptr);
        weights::number(tr, g.t);
      } catch (const weights::Limit& l) {
        g.stop = l.text + std::to_string(l.lim);
      }
      o.flush();
      return g;
    };
    const Got a = load(false), b = load(true);
    EXPECT_EQ(b.con, a.con) << nsa;
    EXPECT_EQ(b.stop, a.stop) << nsa;
    EXPECT_EQ(a.stop.empty(), nsa == 300);
    EXPECT_EQ(a.con.find("Spdata") != std::string::npos, nsa == 300);
    ASSERT_EQ(b.t.sa.n, a.t.sa.n);
    ASSERT_EQ(b.t.sp.n, a.t.sp.n);
    for (int i = 1; i <= a.t.sa.n; ++i) EXPECT_TRUE(b.t.sa.at(i) == a.t.sa.at(i));
    for (int i = 1; i <= a.t.sp.n; ++i) EXPECT_TRUE(b.t.sp.at(i) == a.t.sp.at(i));
    ASSERT_EQ(b.t.ddji.size(), a.t.ddji.size());
    for (size_t m = 0; m < a.t.ddji.size(); ++m)
      ASSERT_TRUE(b.t.ddji[m].sp == a.t.ddji[m].sp && b.t.ddji[m].sa == a.t.ddji[m].sa) << m;
  }
}

TEST(readdist, storesThreeWordsOfEveryLineThatSetsWords) {
  std::string con;
  tk::Out o(&con);
  tk::In f(
      std::string_view("S1        S2            2     12.\n\nS1 S3\r\nonly\nA B 1234567890 x\n"));
  Tables t;
  weights::readdist(f, o, t);
  ASSERT_EQ(t.distii.size(), 3u);
  EXPECT_EQ(std::string(t.distii[0].c, 30), "S1        S2        2         ");
  EXPECT_EQ(std::string(t.distii[1].c, 30), "S1        S3                  ");
  EXPECT_EQ(std::string(t.distii[2].c, 30), "A         B         123456789 ");
}

}  // namespace
