// The long-term trend: hand-checked fits, p-values at known quantiles, and the values
// that stay empty.
#include "tfactor/pipeline/longterm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using V = std::vector<double>;

TEST(longterm_test, noisy_fit_by_hand) {
  // x = 1..5, tf = 2 4 3 6 5: means 3 and 4, Sxx = 10, Sxy = 8, slope 0.8; fitted
  // 2.4 3.2 4.0 4.8 5.6, residuals -0.4 0.8 -1.0 1.2 -0.6, SSE = 3.6, se = sqrt(3.6/3/10)
  // = 0.3464101615; t = 2.3094010768 = (4/3) sqrt 3. With 3 d.f. the two-sided p is
  // 1 - (2/pi) (u/(1+u^2) + atan u) for u = t/sqrt 3 = 4/3: 1 - (2/pi)(0.48 + 0.9272952180)
  // = 0.1040880387, so "stable".
  // change: (5 - 2) / 2 = 1.5; z = 3 / sqrt(0.9^2 + 1.2^2) = 3 / 1.5 = 2, p = erfc(2/sqrt 2)
  // = 0.0455002639.
  tf::Longterm r = tf::longterm({1, 2, 3, 4, 5}, {2, 4, 3, 6, 5}, {0.9, 1, 1, 1, 1.2});
  EXPECT_EQ(r.periods, 5);
  EXPECT_NEAR(r.slope.value(), 0.8, 1e-12);
  EXPECT_NEAR(r.slope_se.value(), 0.34641016151377546, 1e-12);
  EXPECT_NEAR(r.slope_p.value(), 0.10408803866182781, 1e-10);
  EXPECT_EQ(r.trend, "stable");
  EXPECT_EQ(r.first, 2);
  EXPECT_EQ(r.last, 5);
  EXPECT_NEAR(r.change.value(), 1.5, 1e-12);
  EXPECT_NEAR(r.change_z.value(), 2.0, 1e-12);
  EXPECT_NEAR(r.change_p.value(), 0.04550026389635844, 1e-10);

  // Years as x give the same fit.
  tf::Longterm y = tf::longterm({1996, 1997, 1998, 1999, 2000}, {2, 4, 3, 6, 5}, V(5, 1));
  EXPECT_NEAR(y.slope.value(), 0.8, 1e-9);
  EXPECT_NEAR(y.slope_p.value(), 0.10408803866182781, 1e-8);
}

TEST(longterm_test, p_values_at_known_quantiles) {
  // x = 1..12 (Sxx = 143) and residuals c (1 -1 -1 1 ...), orthogonal to 1 and x, so the
  // slope is 1 and se = c sqrt(12/10/143); c is chosen for t = 2 with 10 d.f.: p = 0.0734.
  V x, tf;
  const double c = 0.5 / std::sqrt(12.0 / 10 / 143);
  for (int i = 1; i <= 12; ++i) {
    x.push_back(i);
    tf.push_back(i + c * ((i % 4 == 0 || i % 4 == 1) ? 1 : -1));
  }
  tf::Longterm r = tf::longterm(x, tf, V(12, 0));
  EXPECT_NEAR(r.slope.value(), 1, 1e-12);
  EXPECT_NEAR(*r.slope / r.slope_se.value(), 2, 1e-12);
  EXPECT_NEAR(r.slope_p.value(), 0.0734, 5e-5);
  EXPECT_EQ(r.trend, "stable");

  // z = 1.96: p = 0.0500.
  tf::Longterm z = tf::longterm({1, 2, 3}, {1, 7, 2.96}, {0.6, 5, 0.8});
  EXPECT_NEAR(z.change_z.value(), 1.96, 1e-12);
  EXPECT_NEAR(z.change_p.value(), 0.0500, 5e-5);

  // Clear trends either way.
  EXPECT_EQ(tf::longterm({1, 2, 3, 4, 5}, {5, 4.1, 2.9, 2.1, 0.9}, V(5, 0)).trend, "decrease");
  EXPECT_EQ(tf::longterm({1, 2, 3, 4, 5}, {0.9, 2.1, 2.9, 4.1, 5}, V(5, 0)).trend, "increase");
}

// Which values are given, as a string: s slope, e se, p slope_p, c change, z change_z,
// q change_p; then the trend.
std::string given(const tf::Longterm& r) {
  std::string s;
  s += r.slope ? "s" : "-";
  s += r.slope_se ? "e" : "-";
  s += r.slope_p ? "p" : "-";
  s += r.change ? "c" : "-";
  s += r.change_z ? "z" : "-";
  s += r.change_p ? "q" : "-";
  return s + " " + r.trend;
}

TEST(longterm_test, values_that_stay_empty) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    V x, tf, sd;
    const char* want;
  } cases[] = {
      {"no period", {}, {}, {}, "------ "},
      {"one period", {1}, {2}, {0.5}, "------ "},
      {"two periods: a slope, no se", {1, 2}, {1, 3}, {0.5, 0.5}, "s--czq "},
      {"perfect fit: se 0, no p", {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 1, 1, 1}, "se-czq "},
      {"constant factors", {1, 2, 3}, {2, 2, 2}, {1, 1, 1}, "se-czq "},
      {"no spread of x", {5, 5, 5}, {1, 2, 3}, {1, 1, 1}, "---czq "},
      {"zero first factor", {1, 2, 3}, {0, 2, 1}, {0, 1, 1}, "sep-zq stable"},
      {"zero deviations", {1, 2, 3}, {1, 3, 2}, {0, 1, 0}, "sepc-- stable"},
      {"not a number in the middle", {1, 2, 3}, {1, nan, 2}, {1, 1, 1}, "---czq "},
      {"infinite x", {1, inf, 3}, {1, 2, 3}, {1, 1, 1}, "---czq "},
      {"infinite last deviation", {1, 2, 3}, {1, 3, 2}, {1, 1, inf}, "sepc-- stable"},
  };
  for (const auto& c : cases) EXPECT_EQ(given(tf::longterm(c.x, c.tf, c.sd)), c.want) << c.what;

  tf::Longterm perfect = tf::longterm({1, 2, 3, 4}, {1, 2, 3, 4}, V(4, 1));
  EXPECT_EQ(perfect.slope.value(), 1);
  EXPECT_EQ(perfect.slope_se.value(), 0);
  EXPECT_EQ(tf::longterm({1, 2}, {1, 3}, V(2, 1)).slope.value(), 2);
  EXPECT_THROW(tf::longterm({1, 2}, {1}, {1, 2}), std::invalid_argument);
}

}  // namespace
