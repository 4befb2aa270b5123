// The order of periods and their values on the slope's axis, by hand.
#include "tfactor/pipeline/periodorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Labels = std::vector<std::string>;

// The labels in the order found, and their values.
Labels ordered(const tf::PeriodOrder& po) {
  Labels v;
  for (uint32_t p : po.order) v.push_back(po.labels[p]);
  return v;
}

// A case passes when order_periods, called without ranges, gives the expected kind, the labels in
// the expected order, their values on the axis, and a map that leads from an input label back to
// its period. The date values can be checked by hand: 2016-03-01 has 31 + 29 = 60 days of a leap
// year before it, so it stands at 2016 + 60/366.
TEST(periodorder_test, kinds_orders_and_values) {
  struct Case {
    const char* label;
    Labels in, given;
    tf::PeriodKind kind;
    Labels want;
    std::vector<double> x;  // in the order of want; empty: not checked
  };
  const std::vector<Case> cases = {
      {"weeks: negatives and decimals by value",
       {"12", "-1", "0.1", "1", "-4", "2", "8", "4"}, {}, tf::PeriodKind::numeric,
       {"-4", "-1", "0.1", "1", "2", "4", "8", "12"}, {-4, -1, 0.1, 1, 2, 4, 8, 12}},
      {"equal values are one period under the first label",
       {"+0", "1.0", "0", "-0", "0.00", "01", "-.5"}, {}, tf::PeriodKind::numeric,
       {"-.5", "+0", "1.0"}, {-0.5, 0, 1}},
      {"20 digits by value, not as text",
       {"100000000000000000000", "99999999999999999999", "-100000000000000000000", "7"}, {},
       tf::PeriodKind::numeric,
       {"-100000000000000000000", "7", "99999999999999999999", "100000000000000000000"}, {}},
      {"ISO dates in decimal years",
       {"2015-06-03", "2014-12-31", "2016-03-01"}, {}, tf::PeriodKind::date,
       {"2014-12-31", "2015-06-03", "2016-03-01"},
       {2014 + 364.0 / 365, 2015 + 153.0 / 365, 2016 + 60.0 / 366}},
      {"year-months", {"2015-06", "1999-01", "2015-12"}, {}, tf::PeriodKind::month,
       {"1999-01", "2015-06", "2015-12"}, {1999, 2015 + 5.0 / 12, 2015 + 11.0 / 12}},
      {"dates and year-months mixed are text", {"2015-06", "2015-06-01"}, {}, tf::PeriodKind::text,
       {"2015-06", "2015-06-01"}, {}},
      {"a day that does not exist is text", {"2015-02-29", "2015-03-01"}, {}, tf::PeriodKind::text,
       {"2015-02-29", "2015-03-01"}, {}},
      {"text by bytes", {"mid", "late", "early", "Apr 1983"}, {}, tf::PeriodKind::text,
       {"Apr 1983", "early", "late", "mid"}, {}},
      {"text in the order given", {"mid", "late", "early"}, {"early", "mid", "late", "later"},
       tf::PeriodKind::given, {"early", "mid", "late"}, {}},
      {"numbers in the order given", {"3", "1", "2"}, {"3", "2", "1"}, tf::PeriodKind::given,
       {"3", "2", "1"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string err;
    tf::PeriodOrder po = tf::order_periods(c.in, c.given, {}, err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(po.kind, c.kind);
    EXPECT_EQ(ordered(po), c.want);
    // The values of want are in time order but po.x is indexed by period number, so the lookup
    // goes through po.order. The tolerance leaves room for rounding in the fractions of a year.
    for (size_t k = 0; k < c.x.size(); ++k) EXPECT_NEAR(po.x[po.order[k]], c.x[k], 1e-12) << k;
    // The loop below indexes po.of by input label, so a wrong size has to stop the test here.
    ASSERT_EQ(po.of.size(), c.in.size());
    for (size_t k = 0; k < c.in.size(); ++k) {
      // A -1 cast to size_t would index far outside po.labels.
      ASSERT_GE(po.of[k], 0);
      // Texts can't be compared for numbers: "0", "-0" and "0.00" share the period labelled "+0",
      // and only their canonical texts agree.
      if (c.kind == tf::PeriodKind::numeric)  // the label's period has the same value
        EXPECT_EQ(*tf::canonical_number(po.labels[size_t(po.of[k])]), *tf::canonical_number(c.in[k]));
      else
        EXPECT_EQ(po.labels[size_t(po.of[k])], c.in[k]);
    }
  }
}

TEST(periodorder_test, ranges_and_errors) {
  std::string err;
  std::vector<tf::Period> r = tf::parse_periods("1970-1989,1990-2009", err);
  tf::PeriodOrder po = tf::order_periods({"1995", "1969", "1980", "1989.5", "2003-04-01"}, {}, r, err);
  // Mixed numbers and dates are neither; numbers alone are binned by value.
  EXPECT_NE(err, "");
  // Emptied so that the next check sees the outcome of the next call and not the message just
  // expected.
  err.clear();
  po = tf::order_periods({"1995", "1969", "1980", "1989.5", "2009"}, {}, r, err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(po.kind, tf::PeriodKind::ranges);
  EXPECT_EQ(ordered(po), (Labels{"1970-1989", "1990-2009"}));
  // A range takes in the whole of its last year: 1989.5 still falls in 1970-1989, while 1969 lies
  // before the first range and gets -1.
  EXPECT_EQ(po.of, (std::vector<int64_t>{1, -1, 0, 0, 1}));
  // Midpoints of the first and last year: (1970 + 1989) / 2 = 1979.5. Halves are exact in binary,
  // so plain equality holds.
  EXPECT_EQ(po.x, (std::vector<double>{1979.5, 1999.5}));
  po = tf::order_periods({"2003-04-01", "1975-12-31"}, {}, r, err);
  // Periods are numbered by range here and not by first appearance: the label read first belongs
  // to period 1.
  EXPECT_EQ(po.of, (std::vector<int64_t>{1, 0}));
  EXPECT_EQ(ordered(po), (Labels{"1970-1989", "1990-2009"}));

  struct Case {
    Labels in, given;
    std::vector<tf::Period> ranges;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"early", "late"}, {"early"}, {}, "period \"late\" of the data is not in --period-order"},
      {{"early"}, {"early", "early"}, {}, "--period-order lists \"early\" twice"},
      {{"1990", "early"}, {}, r, "--periods bins periods that are numbers or dates, not \"early\""},
  };
  for (const Case& c : cases) {
    err.clear();
    tf::order_periods(c.in, c.given, c.ranges, err);
    EXPECT_EQ(err, c.err);
  }
  // Blanks around a label are trimmed, and the empty item after the last comma is dropped.
  EXPECT_EQ(tf::read_period_order(" early, mid ,late,"), (Labels{"early", "mid", "late"}));
}

}  // namespace
