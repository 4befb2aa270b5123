// Effort diagnostics by hand: periods.csv of a small table, the effort warnings at and
// beyond their limits, and the phi warning's advice.
#include "tfactor/pipeline/diagnose.h"

#include <gtest/gtest.h>

namespace {

TEST(diagnose_test, periods_table) {
  // Three samples, two periods; records: period 0 at samples 0, 0, 1; period 1 at sample 2
  // (period x 3 + sample).
  const tf::PeriodRecords rec = tf::period_records(3, {0, 0, 1, 5});
  std::vector<float> sampef = {0.5f, 0.25f, 1e-7f, 1e-7f, 1e-7f, 0.75f};
  // Species 0 a benchmark at 3 samples, species 1 at 1, species 2 at none.
  std::vector<int32_t> bench = {3, 1, 0};
  std::vector<float> tf = {1.0f, 0.5f, 2.0f, 1.0f, 9.0f, 9.0f};
  auto p = tf::period_stats({"1990", "2000"}, 3, rec, sampef, bench, tf);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].samples, 2);
  EXPECT_EQ(p[0].records, 3);
  EXPECT_DOUBLE_EQ(*p[0].mean_effort, 0.375);
  EXPECT_DOUBLE_EQ(*p[0].median_effort, 0.375);
  EXPECT_DOUBLE_EQ(*p[0].benchmark_tfactor, (3 * 1.0 + 2.0) / 4);
  EXPECT_EQ(p[1].samples, 1);
  EXPECT_DOUBLE_EQ(*p[1].median_effort, 0.75);
  EXPECT_DOUBLE_EQ(*p[1].benchmark_tfactor, (3 * 0.5 + 1.0) / 4);
  std::string s;
  tk::Out o{&s};
  tf::write_periods(o, p);
  o.flush();
  EXPECT_EQ(s,
            "period,samples,records,mean_effort,median_effort,benchmark_tfactor\n"
            "1990,2,3,0.3750,0.3750,1.2500\n2000,1,1,0.7500,0.7500,0.6250\n");
  // A period without records has no effort.
  auto q = tf::period_stats({"1", "2"}, 3, tf::period_records(3, {0}), sampef, bench, tf);
  EXPECT_EQ(q[1].samples, 0);
  EXPECT_FALSE(q[1].mean_effort);
}

TEST(diagnose_test, warnings) {
  auto row = [](int64_t n, double e, double b) {
    tf::PeriodStats p;
    p.period = "P", p.samples = n, p.mean_effort = e, p.benchmark_tfactor = b;
    return p;
  };
  // Within the limits: a factor of 1.5 and a drift of 20 % are still even.
  EXPECT_TRUE(tf::effort_warnings({row(100, 0.4, 1.0), row(150, 0.6, 1.2)}).empty());
  auto w = tf::effort_warnings({row(100, 0.4, 1.0), row(40, 0.5, 1.0), row(151, 0.61, 0.79)});
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].substr(0, 42), "Effort: samples recorded 100 in P, 151 in ");
  EXPECT_NE(w[1].find("mean effort 0.400 in P, 0.610 in P"), std::string::npos);
  EXPECT_NE(w[2].find("from 1.000 in P to 0.790 in P"), std::string::npos);
  EXPECT_NE(w[2].find("tfactor validate"), std::string::npos);
  EXPECT_TRUE(tf::effort_warnings({row(100, 0.4, 1.0)}).empty());

  EXPECT_EQ(tf::phi_warning(0.49f, 0.74f), "");
  EXPECT_NE(tf::phi_warning(0.801f, 0.74f).find("--phi 0.81 would clear this"), std::string::npos);
  EXPECT_NE(tf::phi_warning(0.98f, 0.74f).find("a target of 0.98 would clear this but is above"),
            std::string::npos);
}

}  // namespace
