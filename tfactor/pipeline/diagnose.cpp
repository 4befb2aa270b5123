/*
 * Condenses a run's records into effort figures per period and words the messages that rest on
 * them. Record keys are first sorted and counted into cells; period_stats then joins those cells
 * with the effort and factor arrays, and its rows feed both the CSV writer and effort_warnings,
 * which compares the first and last rows alone. The phi and validation texts stand apart and work
 * only from the numbers passed in. A figure that could not be formed travels as an empty optional,
 * never as zero.
 */
#include "tfactor/pipeline/diagnose.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "toolkit/csvout.h"
#include "toolkit/sorts.h"

namespace tf {

// Sorting puts equal keys side by side, so one pass can count each run of them: keys 0, 0, 1, 5
// give cells 0, 1, 5 with counts 2, 1, 1.
PeriodRecords period_records(size_t nsa, std::vector<uint64_t> key) {
  PeriodRecords pr;
  pr.nsa = nsa;
  tk::radix(key);
  for (size_t k = 0; k < key.size(); ++k) {
    if (k == 0 || key[k] != key[k - 1]) pr.cell.push_back(key[k]), pr.n.push_back(0);
    ++pr.n.back();
  }
  return pr;
}

std::vector<PeriodStats> period_stats(const std::vector<std::string>& periods, size_t nsa,
                                      const PeriodRecords& pr, const std::vector<float>& sampef,
                                      const std::vector<int32_t>& bench,
                                      const std::vector<float>& tf) {
  const size_t ntp = periods.size();
  std::vector<PeriodStats> p(ntp);
  std::vector<uint8_t> seen(ntp * nsa, 0);
  for (size_t k = 0; k < pr.cell.size(); ++k) {
    // Decode with pr.nsa, the width the keys were built with, which may differ from nsa: at width
    // 3, key 5 is period 1, sample 2. The seen table below uses nsa instead.
    const uint64_t t = pr.cell[k] / pr.nsa, i = pr.cell[k] % pr.nsa;
    if (t >= ntp || i >= nsa) continue;
    p[t].records += pr.n[k];
    seen[t * nsa + i] = 1;
  }
  std::vector<double> e;
  for (size_t t = 0; t < ntp; ++t) {
    p[t].period = periods[t];
    e.clear();
    for (size_t i = 0; i < nsa; ++i)
      if (seen[t * nsa + i]) e.push_back(t * nsa + i < sampef.size() ? double(sampef[t * nsa + i]) : NAN);
    p[t].samples = int64_t(e.size());
    if (!e.empty()) {
      double s = 0;
      for (double x : e) s += x;
      p[t].mean_effort = s / double(e.size());
      std::sort(e.begin(), e.end());
      // With an even count the two middle values are averaged: 0.25 and 0.5 give h = 1 and a
      // median of 0.375.
      const size_t h = e.size() / 2;
      p[t].median_effort = e.size() % 2 ? e[h] : (e[h - 1] + e[h]) / 2;
    }
    double w = 0, s = 0;
    // The size test stops at the last species whose whole row of ntp factors is present in tf.
    for (size_t j = 0; j < bench.size() && (j + 1) * ntp <= tf.size(); ++j) {
      const double f = tf[j * ntp + t];
      // A factor that is not finite is dropped together with its weight, so it does not pull the
      // mean down. Weights 3 and 1 on factors 1 and 2 give 5 / 4 = 1.25.
      if (bench[j] <= 0 || !std::isfinite(f)) continue;
      w += bench[j], s += bench[j] * f;
    }
    if (w > 0) p[t].benchmark_tfactor = s / w;
  }
  return p;
}

void write_periods(tk::Out& o, const std::vector<PeriodStats>& p) {
  o.put("period,samples,records,mean_effort,median_effort,benchmark_tfactor\n");
  // An empty value writes nothing between its commas, which keeps the later columns in place.
  auto num = [&](const std::optional<double>& v) {
    if (v) tk::csvreal(o, *v, 4);
  };
  for (const auto& r : p) {
    tk::csvname(o, r.period), o.put(','), tk::csvint(o, r.samples), o.put(',');
    tk::csvint(o, r.records), o.put(','), num(r.mean_effort), o.put(',');
    num(r.median_effort), o.put(','), num(r.benchmark_tfactor), o.endl();
  }
}

std::vector<std::string> effort_warnings(const std::vector<PeriodStats>& p) {
  std::vector<std::string> w;
  if (p.size() < 2) return w;
  const PeriodStats &a = p.front(), &b = p.back();
  const std::string then =
      ": trend calls are less reliable (run tfactor validate on these results to see how far)";
  char buf[200];
  // The larger quotient is taken, so growth and decline count alike: 100 against 40 gives 2.5 in
  // either order. A zero on either side gives infinity, which exceeds the limit.
  auto ratio = [](double x, double y) { return x > 0 && y > 0 ? std::max(x / y, y / x) : INFINITY; };
  if (ratio(double(a.samples), double(b.samples)) > effort_factor) {
    std::snprintf(buf, sizeof buf, "Effort: samples recorded %lld in %s, %lld in %s",
                  (long long)a.samples, a.period.c_str(), (long long)b.samples, b.period.c_str());
    w.push_back(buf + then);
  }
  if (a.mean_effort && b.mean_effort && ratio(*a.mean_effort, *b.mean_effort) > effort_factor) {
    std::snprintf(buf, sizeof buf, "Effort: mean effort %.3f in %s, %.3f in %s", *a.mean_effort,
                  a.period.c_str(), *b.mean_effort, b.period.c_str());
    w.push_back(buf + then);
  }
  // The first factor is the divisor and must be above zero. The drift is relative to it: from 1.0
  // to 0.79 is 0.21, past the limit.
  if (a.benchmark_tfactor && b.benchmark_tfactor && *a.benchmark_tfactor > 0 &&
      std::fabs(*b.benchmark_tfactor / *a.benchmark_tfactor - 1) > benchmark_drift) {
    std::snprintf(buf, sizeof buf,
                  "Effort: the benchmark species' mean factor drifts from %.3f in %s to %.3f in %s",
                  *a.benchmark_tfactor, a.period.c_str(), *b.benchmark_tfactor, b.period.c_str());
    w.push_back(buf + then);
  }
  return w;
}

std::string phi_warning(float pct, float target) {
  // The negated test also returns empty when either number is NaN.
  if (!(target < pct)) return "";
  // The smallest target of two decimals at or above the percentile.
  double clear = std::ceil(double(pct) * 100 - 1e-4) / 100;
  char b[400];
  // A percentile of 0.801 gives 0.81, which can be advised as it is; 0.98 stays 0.98, beyond the
  // limit, and takes the other text.
  if (clear <= 0.95)
    std::snprintf(b, sizeof b,
                  "  *** BEWARE *** the target phi %.2f is below the 98.5 percentile of input phi "
                  "%.2f: samples above it cannot be rescaled to the target; --phi %.2f would "
                  "clear this (allowed: 0.50 to 0.95)",
                  double(target), double(pct), clear);
  else
    std::snprintf(b, sizeof b,
                  "  *** BEWARE *** the target phi %.2f is below the 98.5 percentile of input phi "
                  "%.2f: samples above it cannot be rescaled to the target; a target of %.2f would "
                  "clear this but is above the largest allowed (0.95): --phi 0.95 comes nearest, "
                  "and the factors of the samples richest in species stay less comparable",
                  double(target), double(pct), clear);
  return b;
}

std::string validation_verdict(int replicates, std::optional<double> f, std::optional<double> fd,
                               std::optional<double> fi, std::optional<double> pd,
                               std::optional<double> pi) {
  auto pct = [](const std::optional<double>& v) {
    if (!v) return std::string("-");
    char b[16];
    std::snprintf(b, sizeof b, "%.0f%%", 100 * *v);
    return std::string(b);
  };
  std::string s = "Validation (" + std::to_string(replicates) + " replicates): ";
  if (!f) return s + "no stable species could be called; trend calls cannot be judged";
  s += pct(f) + " of stable species got a false trend (" + pct(fd) + " declines, " + pct(fi) +
       " increases); " + pct(pd) + " of declines and " + pct(pi) + " of increases were found: ";
  // The bands test the unrounded rate, so 0.104 is printed as 10% yet falls in the middle one.
  if (*f <= 0.10) s += "trend calls can be trusted on this data set";
  else if (*f <= 0.25) s += "treat single trend calls with care";
  else s += "trend calls are unreliable on this data set";
  return s;
}

}  // namespace tf
