// Flags of single factors and the insufficient rule, on small hand-made tables.
#include "tfactor/pipeline/flags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(flags_test, cells) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    tf::Cell c;
    int64_t recorded;
    const char* want;
  } cases[] = {
      {{0.713, 0.114, 47, 311, 5}, 300, ""},
      // One record: thin, and its deviation exceeds the factor.
      {{0.179, 0.191, 1, 56, 0}, 300, "few_records;unstable"},
      // Four records are still few, five are not (the default limit).
      {{1.0, 0.3, 4, 80, 0}, 300, "few_records"},
      {{1.0, 0.3, 5, 80, 0}, 300, ""},
      // No record in the period: a factor of 0 with no deviation is thin, not unstable.
      {{0, 0, 0, 0, 0}, 300, "few_records"},
      // Found at every sample recorded in the period: saturated (count 20 of 20).
      {{9.8, 35, 20, 20, 3}, 20, "saturated;unstable"},
      // Every sample with a chance at the cap: saturated.
      {{2.0, 0.5, 12, 12, 12}, 300, "saturated"},
      // The deviation equal to the factor is not yet unstable.
      {{0.5, 0.5, 10, 80, 0}, 300, ""},
      {{inf, nan, 10, 0, 0}, 300, "unstable"},
      {{38654696, 1.1e19, 1, 1, 0}, 1, "few_records;saturated;unstable"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(tf::flags(k.c, k.recorded, tf::min_records_default), k.want)
        << k.c.tf << " " << k.c.sd << " " << k.c.count;
  // Another --min-records.
  EXPECT_EQ(tf::flags({1.0, 0.3, 4, 80, 0}, 300, 3), "");
  EXPECT_EQ(tf::flags({1.0, 0.3, 2, 80, 0}, 300, 3), "few_records");
}

// The call of a species from its factors per period, as a run makes it.
tf::Call callof(const std::vector<double>& tf, const std::vector<double>& sd,
                const std::vector<int64_t>& count, int64_t recorded = 300) {
  std::vector<double> x;
  std::vector<tf::Cell> cells;
  std::vector<std::string> fl;
  for (size_t t = 0; t < tf.size(); ++t) {
    x.push_back(double(t + 1));
    cells.push_back({tf[t], sd[t], count[t], 100, 0});
    fl.push_back(tf::flags(cells.back(), recorded, tf::min_records_default));
  }
  return tf::call(tf::longterm(x, tf, sd), cells, fl, tf::min_records_default);
}

TEST(flags_test, calls) {
  // A clear decline on well-recorded periods is called.
  tf::Call a = callof({1.2, 1.0, 0.8, 0.6, 0.41}, {0.1, 0.1, 0.1, 0.1, 0.1}, {40, 35, 30, 25, 20});
  EXPECT_EQ(a.trend, "decrease");
  EXPECT_EQ(a.records, 150);
  EXPECT_EQ(a.periods_used, 5);
  EXPECT_EQ(a.unflagged, 5);

  // Two records (flat zeros and one jump): too few records overall.
  tf::Call b = callof({0, 0, 0, 0, 3.0}, {0, 0, 0, 0, 3.1}, {0, 0, 0, 0, 2});
  EXPECT_EQ(b.trend, "insufficient");
  EXPECT_EQ(b.records, 2);
  EXPECT_EQ(b.periods_used, 1);
  EXPECT_EQ(b.unflagged, 0);

  // Plenty of records in two periods only: fewer than 3 periods with records.
  tf::Call c = callof({1.5, 1.0, 0, 0}, {0.2, 0.2, 0, 0}, {50, 40, 0, 0});
  EXPECT_EQ(c.trend, "insufficient");
  EXPECT_EQ(c.periods_used, 2);

  // A run of two periods: every species is insufficient, whatever its records.
  EXPECT_EQ(callof({1.5, 1.0}, {0.2, 0.2}, {50, 40}).trend, "insufficient");

  // A steep slope carried by flagged periods alone (each with 3 or 4 records; the one
  // unflagged period cannot make a trend).
  tf::Call d = callof({0.2, 0.4, 0.6, 0.8, 1.0}, {0.01, 0.01, 0.01, 0.01, 0.01}, {3, 4, 3, 4, 30});
  EXPECT_EQ(d.records, 44);
  EXPECT_EQ(d.unflagged, 1);
  EXPECT_EQ(d.trend, "insufficient");
  // The same with two unflagged periods is called.
  EXPECT_EQ(callof({0.2, 0.4, 0.6, 0.8, 1.0}, {0.01, 0.01, 0.01, 0.01, 0.01}, {3, 4, 3, 30, 30}).trend,
            "increase");

  // One sample: every factor saturated and unstable, so no call although p < 0.05.
  tf::Call e = callof({38654696, 2e7, 1e7, 5e6}, {1.1e19, 1e19, 1e19, 1e19}, {1, 1, 1, 1}, 1);
  EXPECT_EQ(e.trend, "insufficient");
  EXPECT_EQ(e.unflagged, 0);

  // Stable stays stable.
  EXPECT_EQ(callof({1, 1.1, 0.9, 1.05, 0.95}, {0.1, 0.1, 0.1, 0.1, 0.1}, {20, 20, 20, 20, 20}).trend,
            "stable");
  EXPECT_THROW(tf::call({}, {{}}, {}, 5), std::invalid_argument);
}

}  // namespace
