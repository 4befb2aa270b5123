// The trend program's arithmetic: hand-checked values, and every fast path against the
// literal algorithm (every species, every sample, every pass).
#include "trend/calc.h"
#include "toolkit/literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "toolkit/sorts.h"
#include "toolkit/tokenise.h"
#include "trend/trend.h"

namespace trend {
namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Equal bits, or both not a number (which renders the same whatever its bits).
bool same(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

// ---- the search for the exponent, taken literally ----------------------------------

Fit fitlit(float* f, int nsp, float target) {
  Fit r;
  float alpha = 1;
  int iter = 1;
  while (iter <= 100) {
    float s1 = 0, s2 = 0;
    for (int j = 0; j < nsp; ++j) {
      if (f[j] > 0.99999f) f[j] = 0.99999f;
      if (f[j] < 1e-10f) f[j] = 1e-10f;
      float q = -flog(1.0f - f[j]);
      float p = 1.0f - fexp(-alpha * q);
      s1 += p;
      s2 += p * p;
    }
    float phi = s2 / s1;
    r.spout = s1;
    if (iter <= 19)
      alpha = alpha * fexp(1.86f * (flog(1.0f - phi) - flog(1.0f - target)));
    else
      alpha = alpha * target / phi;
    if (iter == 1) r.phiin = phi, r.spin = s1;
    r.phiout = phi;
    if (std::fabs(phi - target) < 0.0003f) break;
    ++iter;
  }
  r.alpha = alpha, r.iter = iter;
  return r;
}

void expectfit(const Fit& a, const Fit& b, const std::string& what) {
  EXPECT_TRUE(same(a.phiin, b.phiin)) << what << " phiin " << a.phiin << " " << b.phiin;
  EXPECT_TRUE(same(a.spin, b.spin)) << what << " spin";
  EXPECT_TRUE(same(a.alpha, b.alpha)) << what << " alpha " << a.alpha << " " << b.alpha;
  EXPECT_TRUE(same(a.phiout, b.phiout)) << what << " phiout";
  EXPECT_TRUE(same(a.spout, b.spout)) << what << " spout";
  EXPECT_EQ(a.iter, b.iter) << what;
}

// Rows of neighbourhood frequencies as the frequency pass makes them: many zeros, shared
// values (the same set of neighbours), frequencies of 1, and tiny ones.
std::vector<float> randomrow(std::mt19937& g, int nsp) {
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<float> shared = {1.0f, 0.5f, 0.123f, 1e-9f, 2e-8f, 0.99999f, 0.99995f};
  for (int k = 0; k < 8; ++k) shared.push_back(u(g));
  std::vector<float> f(nsp);
  int zeros = int(u(g) * 100);
  for (float& x : f) {
    int c = int(g() % 100);
    x = c < zeros ? 0.0f : c % 3 == 0 ? shared[g() % shared.size()] : u(g) * u(g);
  }
  return f;
}

TEST(trend_calc, fitalpha_matches_the_literal_search) {
  std::mt19937 g(7);
  VelWork wk;
  int iters101 = 0;
  for (int c = 0; c < 400; ++c) {
    int nsp = c < 5 ? c : int(g() % 300) + 1;
    std::vector<float> f = randomrow(g, nsp), f2 = f;
    float target = 0.5f + 0.45f * float(g() % 1000) / 1000;
    Fit a = fitalpha(f.data(), nsp, target, wk);
    Fit b = fitlit(f2.data(), nsp, target);
    expectfit(a, b, "case " + std::to_string(c));
    for (int j = 0; j < nsp; ++j) ASSERT_TRUE(same(f[j], f2[j]));
    iters101 += a.iter == 101;
  }
  EXPECT_GT(iters101, 0);  // rows with nothing but zeros never converge
}

TEST(trend_calc, fitalpha_degenerate_rows) {
  struct Case {
    const char* what;
    std::vector<float> f;
  };
  const Case cases[] = {
      {"no species", {}},
      {"no neighbourhood: all zero", {0, 0, 0, 0}},
      {"not a number", {0.3f, nan, 0.2f}},
      {"infinite and negative", {inf, -inf, -0.5f, 0.4f}},
      {"all at the upper clip", {1, 1, 1}},
      {"one species", {0.74f}},
      {"tiny frequencies only", {1e-9f, 3e-8f, 1e-7f}},
      {"a huge exponent", {1e-6f, 2e-6f, 0, 0}},
  };
  VelWork wk;
  for (const Case& c : cases) {
    std::vector<float> f = c.f, f2 = c.f;
    Fit a = fitalpha(f.data(), int(f.size()), 0.74f, wk);
    Fit b = fitlit(f2.data(), int(f2.size()), 0.74f);
    expectfit(a, b, c.what);
  }
  // A sample without a neighbourhood of its own: not a number, 101 passes.
  std::vector<float> f(5, 0.0f);
  Fit r = fitalpha(f.data(), 5, 0.74f, wk);
  EXPECT_TRUE(std::isnan(r.phiin) && std::isnan(r.alpha) && std::isnan(r.spout));
  EXPECT_EQ(r.iter, 101);
  EXPECT_EQ(r.spin, 0.0f);
}

TEST(trend_calc, rescaling_hand_values) {
  // Alpha 2 turns 0.5 into 0.75.
  EXPECT_FLOAT_EQ(rescal(0.5f, 2.0f), 0.75f);
  // A frequency that meets the target at once: one pass, yet Alpha has had its update.
  std::vector<float> f = {0.74f};
  VelWork wk;
  Fit r = fitalpha(f.data(), 1, 0.74f, wk);
  EXPECT_EQ(r.iter, 1);
  EXPECT_EQ(r.phiout, r.phiin);
  float phi = r.phiin;
  EXPECT_TRUE(same(r.alpha, fexp(1.86f * (flog(1.0f - phi) - flog(1.0f - 0.74f)))));
}

// The lines of velmor, against the literal ranking with every species rescaled.
TEST(trend_calc, velmor_lines_match_the_literal_ranking) {
  tk::Dict sp(300);
  for (int j = 0; j < 300; ++j) {
    char b[16];
    std::snprintf(b, sizeof b, "S%03d", j % 1000);
    tk::addwrd(sp, tk::word(b));
  }
  static const tk::Layout frec("(A10,1X,A10,1X,I4,3F8.4,1X,I5,F8.3)");
  std::mt19937 g(11);
  VelWork wk;
  for (int c = 0; c < 60; ++c) {
    int nsp = int(g() % 300) + 1;
    std::vector<float> f = randomrow(g, nsp), f2 = f, resc(nsp);
    std::vector<int32_t> rank(nsp);
    std::vector<uint8_t> pres(nsp);
    for (auto& p : pres) p = g() % 2;
    float wgt = c % 7 == 0 ? 0.0f : float(g() % 20000) / 100;
    std::string s1, fr1, s2, fr2;
    {
      tk::Out so(&s1), fo(&fr1);
      velmor(1 + c % 2, 3, pres.data(), f.data(), nsp, resc.data(), rank.data(), tk::word("LOC"),
             sp, 0.74f, wgt, so, fo, wk);
    }
    // Literal: rank by key, rescale every species, write the lines of f > 0.00005.
    Fit r = fitlit(f2.data(), nsp, 0.74f);
    std::vector<float> key(nsp);
    std::vector<int32_t> tag(nsp);
    for (int j = 0; j < nsp; ++j) key[j] = float(j + 1) * 1e-12f - f2[j], tag[j] = j + 1;
    tk::heap::sort2(key.data(), tag.data(), nsp);
    {
      tk::Out fo(&fr2);
      if (c % 2 == 0) fo.put(std::string_view(fr1).substr(0, 65));  // the header line
      for (int k = 0; k < nsp; ++k) {
        int j = tag[k];
        float fj = f2[j - 1];
        float f1 = 1.0f - fexp(r.alpha * flog(1.0f - fj));
        EXPECT_TRUE(same(resc[j - 1], f1)) << "case " << c << " species " << j;
        EXPECT_EQ(rank[k], j);
        if (fj > 0.00005f) {
          float s = fsqrt(fj * (1.0f - fj) / wgt);
          float hi = fj + s;
          float rhi = 1.0f - hi < 1e-12f ? 1.0f : 1.0f - fexp(r.alpha * flog(1.0f - hi));
          float rlo = 1.0f - fexp(r.alpha * flog(1.0f - (fj - s)));
          tk::put(fo, frec,
                  {tk::word("LOC"), sp.at(j), int32_t(pres[j - 1]), fj, f1, (rhi - rlo) / 2.0f,
                   k + 1, float(k + 1) / r.spout});
        }
      }
    }
    EXPECT_EQ(fr1, fr2) << "case " << c;
    EXPECT_EQ(s1.find("Location  Loc_no ") == 0, c % 2 == 0);
  }
}

TEST(trend_calc, velmor_caps_the_alpha_it_shows) {
  tk::Dict sp(4);
  for (const char* n : {"A", "B", "C", "D"}) tk::addwrd(sp, tk::word(n));
  std::vector<float> f = {1e-4f, 2e-4f, 0, 0}, resc(4);
  std::vector<int32_t> rank(4);
  std::vector<uint8_t> pres(4, 0);
  std::string s, fr;
  VelWork wk;
  Fit r;
  {
    tk::Out so(&s), fo(&fr);
    r = velmor(2, 0, pres.data(), f.data(), 4, resc.data(), rank.data(), tk::word("L"), sp, 0.74f,
               2.0f, so, fo, wk);
  }
  EXPECT_GT(r.alpha, 999.99f);
  EXPECT_EQ(s.substr(31, 8), " 999.99 ");
  EXPECT_TRUE(same(resc[0], rescal(1e-4f, r.alpha)));  // the true Alpha rescales
}

TEST(trend_calc, velmor_record_layouts) {
  tk::Dict sp(2);
  tk::addwrd(sp, tk::word("Aa")), tk::addwrd(sp, tk::word("Bb"));
  std::vector<float> f = {0.0f, 1.0f}, resc(2);
  std::vector<int32_t> rank(2);
  std::vector<uint8_t> pres = {0, 1};
  std::string s, fr;
  VelWork wk;
  {
    tk::Out so(&s), fo(&fr);
    velmor(1, 1, pres.data(), f.data(), 2, resc.data(), rank.data(), tk::word("LOC1"), sp, 0.74f,
           1.0f, so, fo, wk);
  }
  // The header lines: 79 and 64 characters; a frequency of 1 shows as 1.0000 at rank 1.
  EXPECT_EQ(s.substr(0, 80),
            "Location  Loc_no  No_spp Phi_in  Alpha  Wgt_n2 Phi_out  Spnum_in Spnum_out Iter\n");
  EXPECT_EQ(fr.substr(0, 65), "Location   Species    Pres  Freq__  Freq_1 SD_Frq1  Rank  Rank_1\n");
  EXPECT_EQ(fr.substr(65, 34), "LOC1       Bb            1  1.0000");
  EXPECT_EQ(fr.size(), 65u * 2);  // species Aa (f = 0) gets no line
  EXPECT_EQ(rank[0], 2);
}

// ---- benchmarks, weights, percentile ------------------------------------------------

TEST(trend_calc, benchmark_ranks) {
  // Spnum_out 10 with the limit 0.2703: ranks 1 and 2 (0.1, 0.2) are benchmarks, 3 is not.
  const int32_t rank[4] = {3, 1, 4, 2};
  const float bfac[4] = {0.001f, 1, 1, 1};
  uint8_t ib[4] = {9, 9, 9, 9};
  float bt = bench(4, rank, 10.0f, 0.2703f, bfac, ib);
  EXPECT_EQ(std::vector<int>(ib, ib + 4), (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(bt, 1e-7f + 1.0f + 0.001f);
  // Rank 1 always, even when Spnum_out is small, not a number or zero.
  for (float spout : {1.0f, nan, 0.0f}) {
    bench(4, rank, spout, 0.2703f, bfac, ib);
    EXPECT_EQ(std::vector<int>(ib, ib + 4), (std::vector<int>{0, 0, 1, 0})) << spout;
  }
}

TEST(trend_calc, sample_weights) {
  EXPECT_NEAR(sweight(1e-7f), 0.005f, 1e-6f);
  EXPECT_EQ(sweight(0.05f), 10.0f * 0.05f + 0.005f);
  EXPECT_NEAR(sweight(0.05f), 0.505f, 1e-7f);
  EXPECT_EQ(sweight(0.0995f), 1.0f);
  EXPECT_EQ(sweight(3.0f), 1.0f);
  EXPECT_LT(sweight(0.0994f), 1.0f);
}

TEST(trend_calc, percentile_position) {
  EXPECT_EQ(pctpos(200), 197);
  EXPECT_EQ(pctpos(1000), 985);
  EXPECT_EQ(pctpos(1), 1);
  EXPECT_EQ(pctpos(2), 1);
  EXPECT_EQ(pctpos(100), 98);
  for (int n = 2; n <= 4000; ++n) EXPECT_EQ(pctpos(n), 985 * n / 1000) << n;
}

// ---- time factors ---------------------------------------------------------------------

struct Group {
  std::vector<int32_t> z;
  std::vector<float> s, f;
};

// Efforts and frequencies as the run makes them: most samples unrecorded (effort 1e-7),
// frequencies zero where the neighbourhood lacks the species, tiny, middling or near 1.
Group randomgroup(std::mt19937& g, int n) {
  std::uniform_real_distribution<float> u(0, 1);
  Group r{std::vector<int32_t>(n), std::vector<float>(n), std::vector<float>(n)};
  int kind = int(g() % 6);
  for (int i = 0; i < n; ++i) {
    int c = int(g() % 100);
    r.s[i] = c < 60 ? 1e-7f : c < 70 ? 1e-7f + u(g) * 1e-4f : c < 80 ? u(g) * 0.1f : u(g) * 1.3f;
    int e = int(g() % 100);
    r.f[i] = e < 30 ? 0.0f : e < 40 ? u(g) * 1e-3f : e < 50 ? 1.0f - u(g) * 1e-4f : u(g);
    if (kind == 1) r.f[i] *= 1e-6f;          // a species that is hardly expected anywhere
    if (kind == 2 && e < 90) r.f[i] = 0.0f;  // nearly absent neighbourhoods
    r.z[i] = g() % 100 < (kind == 3 ? 60 : 8);
  }
  if (kind == 4) r.z[g() % n] = 1, r.f.assign(n, 0.0f);  // no sample can record it
  return r;
}

Tf runsparse(const Group& gr, TfWork& wk) {
  std::vector<int32_t> zi, fi;
  std::vector<float> fv;
  int n = int(gr.s.size());
  for (int i = 0; i < n; ++i) {
    if (gr.z[i]) zi.push_back(i);
    if (gr.f[i] != 0) fi.push_back(i), fv.push_back(gr.f[i]);
  }
  return tfsparse(zi.data(), int(zi.size()), fi.data(), fv.data(), int(fi.size()), gr.s.data(), n,
                  wk);
}

void expecttf(const Tf& a, const Tf& b, const std::string& what) {
  EXPECT_TRUE(same(a.tf, b.tf)) << what << " tf " << a.tf << " " << b.tf;
  EXPECT_TRUE(same(a.sd, b.sd)) << what << " sd " << a.sd << " " << b.sd;
  EXPECT_TRUE(same(a.spt, b.spt)) << what << " spt";
  EXPECT_TRUE(same(a.est, b.est)) << what << " est " << a.est << " " << b.est;
  EXPECT_EQ(a.cnt, b.cnt) << what;
  EXPECT_EQ(a.n0, b.n0) << what;
  EXPECT_EQ(a.n98, b.n98) << what;
}

TEST(trend_calc, tfsparse_matches_the_literal_tfcalc) {
  std::mt19937 g(3);
  TfWork wk;
  int nonfinite = 0;
  for (int c = 0; c < 600; ++c) {
    int n = c < 3 ? c + 1 : int(g() % 700) + 1;
    Group gr = randomgroup(g, n);
    if (std::count(gr.z.begin(), gr.z.end(), 1) == 0) gr.z[g() % n] = 1;
    Tf a = runsparse(gr, wk);
    Tf b = tfcalc(gr.z.data(), gr.s.data(), gr.f.data(), n);
    expecttf(a, b, "case " + std::to_string(c));
    nonfinite += !std::isfinite(b.tf);
  }
  EXPECT_GT(nonfinite, 0);  // the groups that no sample can record
}

// Large groups with many records, where the tolerance is often out of reach: the factor
// then runs into short cycles, of more than one pass too.
TEST(trend_calc, tfsparse_matches_tfcalc_when_the_tolerance_is_out_of_reach) {
  std::mt19937 g(1);
  std::uniform_real_distribution<float> u(0, 1);
  TfWork wk;
  for (int c = 0; c < 120; ++c) {
    int n = 200 + int(g() % 4000);
    Group gr{std::vector<int32_t>(n), std::vector<float>(n), std::vector<float>(n)};
    float zr = u(g), fr = u(g), hi = u(g);
    for (int i = 0; i < n; ++i) {
      gr.s[i] = u(g) < 0.5f ? 1e-7f : u(g) * 1.5f;
      if (u(g) < fr) gr.f[i] = u(g) < hi ? 1.0f - u(g) * 0.1f : u(g);
      gr.z[i] = u(g) < zr;
    }
    gr.z[0] = 1;
    Tf a = runsparse(gr, wk);
    Tf b = tfcalc(gr.z.data(), gr.s.data(), gr.f.data(), n);
    expecttf(a, b, "case " + std::to_string(c));
  }
}

// vec over the first n inputs, for none, a few and all of them, against scalar one by one.
template <class V, class S>
void expectbits(const std::vector<float>& in, size_t few, V vec, S scalar) {
  for (size_t n : {size_t(0), few, in.size()}) {
    std::vector<float> got(n);
    vec(in.data(), got.data(), int(n));
    for (size_t k = 0; k < n; ++k)
      ASSERT_TRUE(same(got[k], scalar(in[k]))) << "at " << in[k] << ": " << got[k] << " " << scalar(in[k]);
  }
}

TEST(trend_calc, fexpn_gives_fexp_bit_for_bit) {
  // Every exponent the passes make is -q x <= 0; also positive ones, the ends of the float
  // range, subnormal results, zeros, infinities and NaN, and runs of consecutive floats.
  std::mt19937 g(9);
  std::vector<float> y = {0.0f, -0.0f, 1.0f, -1.0f, -87.0f, -88.7f, -103.9f, -104.0f, -150.0f,
                          88.7f, 89.0f, INFINITY, -INFINITY, NAN, 1e-30f, -1e-30f};
  std::uniform_real_distribution<float> u(-110.0f, 1.0f);
  for (int k = 0; k < 2000000; ++k) y.push_back(u(g));
  for (float x = -20.0f; y.size() < 2500000; x = std::nextafter(x, 0.0f)) y.push_back(x);
  for (int k = 0; k < 500000; ++k) y.push_back(std::bit_cast<float>(uint32_t(g())));
  // Every float in [-1.05, -0.25]: the reduced argument y - k ln 2 across all of [-ln 2 / 2,
  // ln 2 / 2], where a routine's error is largest.
  for (float x = -1.05f; x < -0.25f; x = std::nextafter(x, 0.0f)) y.push_back(x);
  expectbits(y, 3, fexpn, fexp);
}

TEST(trend_calc, fexpcn_gives_one_minus_fexp_of_the_product_bit_for_bit) {
  // The passes' arguments: logarithms of 1 - P (<= 0) times factors across their range,
  // including factors that make the product overflow, vanish or be not a number.
  std::mt19937 g(11);
  std::vector<float> y = {0.0f, -0.0f, -1.0f, -0x1p-24f, -3.9f, -INFINITY, NAN};
  std::uniform_real_distribution<float> u(0.02f, 1.0f);
  for (int k = 0; k < 1000000; ++k) y.push_back(flog(u(g)));
  for (int k = 0; k < 200000; ++k) y.push_back(std::bit_cast<float>(uint32_t(g())));
  for (float x : {1.0f, 0.37f, 7.5f, 1e-7f, 1e4f, 1e38f, 0.0f, -2.0f, INFINITY, NAN}) {
    SCOPED_TRACE("x " + std::to_string(x));
    expectbits(
        y, 3, [x](const float* a, float* o, int n) { fexpcn(a, x, o, n); },
        [x](float v) { return 1.0f - fexp(v * x); });
  }
}

TEST(trend_calc, flogn_gives_flog_bit_for_bit) {
  // The arguments the fits take, 1 - p for p in [0, 0.99999]; runs of consecutive floats
  // below and above 1; every bit pattern at random (negatives, zeros, subnormals, infinities,
  // NaN).
  std::mt19937 g(10);
  std::vector<float> x = {0.0f, -0.0f, 1.0f, -1.0f, 0x1p-149f, 0x1p-126f, INFINITY, -INFINITY,
                          NAN, 0.02f, 1e-5f, 2.0f};
  std::uniform_real_distribution<float> u(0.0f, 0.99999f);
  for (int k = 0; k < 1500000; ++k) x.push_back(1.0f - u(g));
  for (float v = 1.0f; x.size() < 2000000; v = std::nextafter(v, 0.0f)) x.push_back(v);
  for (float v = 1.0f; x.size() < 2200000; v = std::nextafter(v, 2.0f)) x.push_back(v);
  for (int k = 0; k < 800000; ++k) x.push_back(std::bit_cast<float>(uint32_t(g())));
  // Every float in [1/2, 2): every mantissa, on both sides of 1.
  for (float v = 0.5f; v < 2.0f; v = std::nextafter(v, 2.0f)) x.push_back(v);
  expectbits(x, 5, flogn, flog);
}

TEST(trend_calc, tfsparse_degenerate_groups) {
  struct Case {
    const char* what;
    Group g;
  };
  const Case cases[] = {
      {"recorded only where the chance is 0", {{1, 0, 0}, {1, 0.5f, 1e-7f}, {0, 0.5f, 0.2f}}},
      {"no chance anywhere", {{1, 1}, {1, 1}, {0, 0}}},
      {"a chance above the cap", {{1, 0}, {1.0f, 2.0f}, {0.99f, 0.9f}}},
      {"first pass meets the tolerance", {{1, 0}, {1.0f, 1.0f}, {0.5f, 0.5f}}},
      {"frequency not a number", {{1, 0, 1}, {1, 1, 1}, {0.5f, nan, 0.5f}}},
      {"tiny chances only", {{1, 0, 0}, {1e-7f, 1e-7f, 1e-7f}, {0.5f, 0.9f, 1.0f}}},
      {"one sample, recorded", {{1}, {0.3f}, {0.4f}}},
      {"twice recorded in a period", {{1, 1}, {2.5f, 2.5f}, {0.6f, 0.7f}}},
      // Ten records where the chance is 0 against one heavy, one light and one inactive
      // chance: the factor grows tenfold a pass until it is no longer finite.
      {"factor past the floats",
       {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0},
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.05f},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 1e-7f, 1e-9f}}},
  };
  TfWork wk;
  for (const Case& c : cases) {
    Tf a = runsparse(c.g, wk);
    Tf b = tfcalc(c.g.z.data(), c.g.s.data(), c.g.f.data(), int(c.g.s.size()));
    expecttf(a, b, c.what);
  }
  // A chance of 0.99 counts above 0.98 (and above 0); the first pass returns T = 1.
  Group one{{1}, {1.0f}, {0.99f}};
  Tf r = runsparse(one, wk);
  EXPECT_EQ(r.n98, 1);
  EXPECT_EQ(r.n0, 1);
  Group ok{{1, 0}, {1.0f, 1.0f}, {0.5f, 0.5f}};
  EXPECT_EQ(runsparse(ok, wk).tf, 1.0f);
}

// ---- neighbourhood frequencies --------------------------------------------------------

// A loaded input from lines "sample neighbour weight" and "sample species period".
Input makeinput(const std::vector<std::array<const char*, 3>>& wts,
                const std::vector<std::array<const char*, 3>>& obs) {
  Input d;
  for (auto& l : wts) {
    tk::addwrd(d.sa, tk::word(l[0])), tk::addwrd(d.sa, tk::word(l[1]));
    d.wneigh.push_back(tk::rec(tk::word(l[1]), tk::word(l[0]), tk::word(l[2])));
  }
  d.nwt = int(wts.size());
  tk::sort30(d.wneigh.data(), d.nwt);
  for (const tk::Rec& r : d.wneigh) {  // the same records as numbers, as the loader gives them
    d.wn.push_back(tk::binfnd(d.sa, r.part(0))), d.wk.push_back(tk::binfnd(d.sa, r.part(1)));
    d.ww.push_back(tk::getnum(r.part(2)));
  }
  // Lines of samples that the weights do not name are passed over, as the loader does.
  for (auto& l : obs)
    if (tk::binfnd(d.sa, tk::word(l[0])))
      tk::addwrd(d.spdict, tk::word(l[1])), tk::addwrd(d.tpdict, tk::word(l[2]));
  for (auto& l : obs)
    if (int i = tk::binfnd(d.sa, tk::word(l[0])))
      d.ddijt.push_back(
          obskey(d, i, tk::binfnd(d.spdict, tk::word(l[1])), tk::binfnd(d.tpdict, tk::word(l[2]))));
  d.nobs = int(d.ddijt.size());
  return d;
}

// The frequency pass taken literally: every weight record spreads over every species.
std::vector<float> ffijlit(const Input& d) {
  int nsa = d.sa.n, nsp = d.spdict.n;
  std::vector<float> wsum(nsa), ff(size_t(nsa) * nsp);
  for (const tk::Rec& r : d.wneigh) wsum[tk::binfnd(d.sa, r.part(1)) - 1] += tk::getnum(r.part(2));
  for (int i = 1; i <= nsa; ++i) {
    std::vector<int> ipres(nsp);
    for (uint64_t x : d.ddijt)
      if (int(x / d.tpdict.n / nsp) + 1 == i) ipres[x / d.tpdict.n % nsp] = 1;
    for (const tk::Rec& r : d.wneigh) {
      if (tk::binfnd(d.sa, r.part(0)) != i) continue;
      int k = tk::binfnd(d.sa, r.part(1));
      float w = tk::getnum(r.part(2));
      for (int j = 0; j < nsp; ++j)
        ff[size_t(k - 1) * nsp + j] += ipres[j] * w / (wsum[k - 1] + 1e-10f);
    }
  }
  return ff;
}

// The neighbourhood frequencies of the rows as a sample x species table (0 where a row does
// not list the species).
std::vector<float> ffdense(const Tables& tb) {
  if (tk::literal) return tb.ffij;
  std::vector<float> ff(size_t(tb.nsa) * size_t(tb.nsp), 0.0f);
  for (int i = 0; i < tb.nsa; ++i)
    for (int64_t x = tb.roff[size_t(i)]; x < tb.roff[size_t(i) + 1]; ++x)
      ff[size_t(i) * size_t(tb.nsp) + size_t(tb.rj[size_t(x)] - 1)] = tb.rv[size_t(x)];
  return ff;
}

TEST(trend_calc, frequencies_hand_values) {
  // A: neighbours A (weight 1, lacks X) and B (weight 3, has X): 0.75; Y only at A: 0.25.
  // C names only itself: 1 for its own species. D is only somebody's neighbour: all 0.
  Input d = makeinput({{"A", "A", "1"}, {"A", "B", "3"}, {"C", "C", "1"}, {"C", "D", "0"}},
                      {{"A", "Y", "1"}, {"B", "X", "1"}, {"C", "X", "2"}, {"D", "Y", "2"}});
  Tables tb;
  std::string sink;
  tk::Out quiet(&sink);
  freqs(quiet, d, Settings{}, tb);
  std::vector<float> dense = ffdense(tb);
  auto ff = [&](int i, int j) { return dense[size_t(i - 1) * tb.nsp + (j - 1)]; };
  EXPECT_EQ(ff(1, 1), 3.0f / (4.0f + 1e-10f));  // A, X
  EXPECT_FLOAT_EQ(ff(1, 1), 0.75f);
  EXPECT_FLOAT_EQ(ff(1, 2), 0.25f);  // A, Y
  EXPECT_FLOAT_EQ(ff(3, 1), 1.0f);   // C, X
  EXPECT_EQ(ff(3, 2), 0.0f);         // C, Y: D weighs 0
  EXPECT_EQ(ff(4, 1), 0.0f);
  EXPECT_EQ(ff(4, 2), 0.0f);
  EXPECT_EQ(tb.wsum[0], 4.0f);
  EXPECT_EQ(tb.wsumsq[0], 10.0f);
  EXPECT_FLOAT_EQ(tb.wsum[0] * tb.wsum[0] / (tb.wsumsq[0] + 1e-12f), 1.6f);  // Wgt_n2
  EXPECT_EQ(tb.nospp, (std::vector<int32_t>{1, 1, 1, 1}));
  quiet.flush();
  EXPECT_EQ(sink, " Sorting main data ...\n");
}

TEST(trend_calc, frequencies_match_the_literal_pass) {
  std::mt19937 g(5);
  const char* wtexts[] = {"1", "0.5", "0.0001", "3", "abc", "-0.25", "1.E99", "0", "-1.E99", "-0"};
  for (int c = 0; c < 40; ++c) {
    int nsa = int(g() % 12) + 1, nsp = int(g() % 9) + 1;
    std::vector<std::string> sn, spn;
    for (int i = 0; i < nsa; ++i) sn.push_back("S" + std::to_string(i));
    for (int j = 0; j < nsp; ++j) spn.push_back("X" + std::to_string(j));
    std::vector<std::array<const char*, 3>> wts, obs;
    int nwt = int(g() % 40) + 1, nobs = int(g() % 40) + 1;
    int wmax = c < 20 ? 4 : 10;  // the first cases keep to finite, non-negative weights
    for (int l = 0; l < nwt; ++l)
      wts.push_back({sn[g() % nsa].c_str(), sn[g() % nsa].c_str(), wtexts[g() % wmax]});
    for (int l = 0; l < nobs; ++l)
      obs.push_back({sn[g() % nsa].c_str(), spn[g() % nsp].c_str(), g() % 2 ? "1" : "2"});
    Input d = makeinput(wts, obs);
    std::vector<float> lit = ffijlit(d);
    Tables tb;
    std::string sink;
    tk::Out quiet(&sink);
    freqs(quiet, d, Settings{}, tb);
    std::vector<float> ff = ffdense(tb);
    ASSERT_EQ(ff.size(), lit.size());
    for (size_t x = 0; x < lit.size(); ++x)
      EXPECT_TRUE(same(ff[x], lit[x])) << "case " << c << " at " << x << ": " << ff[x] << " " << lit[x];
  }
}

}  // namespace
}  // namespace trend

namespace trend {
namespace {

// The occurrences handed over in memory give the tables, log and console of the same lines
// read from a file: ignored samples (one message per run of them), repeated species and
// periods met in any order.
TEST(trend_load, occurrences_in_memory_read_like_their_file) {
  const std::vector<std::string> sn = {"S2", "X9", "S1", "S3"}, pn = {"B", "A", "C"},
                                 tn = {"T2", "T1", "T3"};
  const std::vector<Occurrences::Rec> recs = {{0, 0, 0}, {1, 1, 1}, {1, 2, 1}, {2, 2, 1},
                                              {1, 0, 2}, {3, 1, 2}, {2, 0, 0}, {0, 2, 2}};
  std::string text;
  for (const auto& r : recs) text += sn[r.s] + " " + pn[r.sp] + " " + tn[r.p] + "\n";
  auto words = [](const std::vector<std::string>& v) {
    std::vector<tk::Word> w;
    for (const auto& s : v) w.push_back(tk::word(s));
    return w;
  };
  const std::vector<tk::Word> sw = words(sn), pw = words(pn), tw = words(tn);
  Occurrences om;
  om.sw = sw.data(), om.pw = pw.data(), om.tw = tw.data();
  om.nsw = sw.size(), om.npw = pw.size(), om.ntw = tw.size();
  om.rec = recs.data(), om.n = int64_t(recs.size());
  struct Got {
    std::string con, log;
    Input d;
  };
  auto load = [&](bool mem) {
    Got g;
    {
      tk::Out co(&g.con), lo(&g.log);
      tk::In keys{std::string_view("")}, in{std::string_view(text)};
      tk::Con con{keys, co};
      const Tee tee{co, lo};
      for (const char* s : {"S1", "S2", "S3"}) tk::addwrd(g.d.sa, tk::word(s));
      readocc(con, tee, in, g.d, mem ? &om : nullptr);
    }
    return g;
  };
  const Got f = load(false), m = load(true);
  EXPECT_EQ(m.con, f.con);
  EXPECT_EQ(m.log, f.log);
  EXPECT_NE(f.log.find("X9"), std::string::npos);
  EXPECT_EQ(m.d.nobs, 5);
  EXPECT_EQ(m.d.nobs, f.d.nobs);
  EXPECT_EQ(m.d.ddijt, f.d.ddijt);
  ASSERT_EQ(m.d.spdict.n, f.d.spdict.n);
  ASSERT_EQ(m.d.tpdict.n, f.d.tpdict.n);
  for (int k = 1; k <= m.d.spdict.n; ++k) EXPECT_TRUE(m.d.spdict.at(k) == f.d.spdict.at(k));
  for (int k = 1; k <= m.d.tpdict.n; ++k) EXPECT_TRUE(m.d.tpdict.at(k) == f.d.tpdict.at(k));
}

}  // namespace
}  // namespace trend

TEST(trend_calc, species_lists_keep_every_number_narrow_or_wide) {
  // Two bytes a number up to 65,535 species; beyond, the high halves as well.
  for (bool wide : {false, true}) {
    std::vector<int32_t> want = {1, 2, 255, 256, 65535};
    if (wide) want.insert(want.end(), {65536, 65537, 131071, 1 << 20, 2147483647});
    trend::SpeciesList a, b;
    a.wide = b.wide = wide;
    for (size_t k = 0; k < want.size(); ++k) (k % 2 ? b : a).push(want[k]);
    trend::SpeciesList all;
    all.wide = wide;
    all.append(std::move(a)), all.append(std::move(b));
    ASSERT_EQ(all.size(), want.size());
    std::vector<int32_t> got;
    for (size_t x = 0; x < all.size(); ++x) got.push_back(all[x]);
    std::vector<int32_t> order;  // a's numbers, then b's
    for (size_t k = 0; k < want.size(); k += 2) order.push_back(want[k]);
    for (size_t k = 1; k < want.size(); k += 2) order.push_back(want[k]);
    EXPECT_EQ(got, order) << (wide ? "wide" : "narrow");
    EXPECT_EQ(all.hi.size(), wide ? want.size() : 0u);
  }
}
