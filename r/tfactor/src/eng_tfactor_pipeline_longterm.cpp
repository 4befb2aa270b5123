// The long-term trend: an ordinary least-squares line through (x, tf) over every period,
// and the change between the first and the last period, with their p-values.
#include "tfactor/pipeline/longterm.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <stdexcept>

namespace tf {

namespace {

// v when it is a finite number, else nothing.
std::optional<double> finite(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

Longterm longterm(const std::vector<double>& x, const std::vector<double>& tf,
                  const std::vector<double>& sd) {
  if (x.size() != tf.size() || x.size() != sd.size())
    throw std::invalid_argument("tf::longterm: x, tf and sd differ in length");
  Longterm r;
  const size_t n = x.size();
  r.periods = int(n);
  if (n == 0) return r;
  r.first = tf.front();
  r.last = tf.back();
  if (n < 2) return r;

  // Two passes, means first, so that years as x lose no digits.
  double mx = 0, my = 0;
  for (size_t i = 0; i < n; ++i) mx += x[i], my += tf[i];
  mx /= double(n);
  my /= double(n);
  double sxx = 0, sxy = 0;  // sums of squares and products of the deviations
  for (size_t i = 0; i < n; ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (tf[i] - my);
  }
  if (std::isfinite(sxx) && sxx > 0) r.slope = finite(sxy / sxx);
  if (r.slope && n >= 3) {
    double b = *r.slope;
    double sse = 0;  // residual sum of squares, from the residuals themselves
    for (size_t i = 0; i < n; ++i) {
      double e = tf[i] - my - b * (x[i] - mx);
      sse += e * e;
    }
    const double df = double(n - 2);
    r.slope_se = finite(std::sqrt(sse / df / sxx));
    // A perfect fit (se 0) leaves t infinite or undefined: no p-value, no trend.
    if (r.slope_se && *r.slope_se > 0) {
      double t = b / *r.slope_se;
      boost::math::students_t_distribution<double> dist(df);
      r.slope_p = finite(2 * boost::math::cdf(boost::math::complement(dist, std::fabs(t))));
    }
  }
  if (r.slope_p) r.trend = *r.slope_p >= 0.05 ? "stable" : *r.slope > 0 ? "increase" : "decrease";

  const double d = r.last - r.first;
  if (r.first != 0) r.change = finite(d / r.first);
  const double s = std::sqrt(sd.front() * sd.front() + sd.back() * sd.back());
  if (std::isfinite(s) && s > 0) r.change_z = finite(d / s);
  if (r.change_z)
    r.change_p =
        finite(2 * boost::math::cdf(boost::math::complement(
                       boost::math::normal_distribution<double>(), std::fabs(*r.change_z))));
  return r;
}

}  // namespace tf
