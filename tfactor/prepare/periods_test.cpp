// Period lists and the years of Darwin Core dates.
#include "tfactor/prepare/periods.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

// Folds both outcomes into one string, the labels parted by blanks or the reason after "error: ",
// so that a table row needs a single expected text.
std::string labels(const char* text) {
  std::string err, s;
  for (auto& p : parse_periods(text, err)) s += (s.empty() ? "" : " ") + p.label;
  return s.empty() ? "error: " + err : s;
}

// Covers both notations, the sorting of ranges and the refusals of parse_periods, then the lookup
// table built from a list.
TEST(periods_test, lists_and_steps) {
  const std::pair<const char*, const char*> cases[] = {
      {"1970-1989,1990-2009,2010-2024", "1970-1989 1990-2009 2010-2024"},
      {" 2010-2024 , 1970-1989 ", "1970-1989 2010-2024"},  // put in time order
      {"1970:2024:10", "1970-1979 1980-1989 1990-1999 2000-2009 2010-2019 2020-2024"},
      {"1995:1997:1", "1995 1996 1997"},
      {"1990", "1990"},
      {"1990,1991-1995", "1990 1991-1995"},
      {"800-899,1000-1099", "0800-0899 1000-1099"},  // four digits keep the text order
      {"1989-1970", "error: 1989-1970 ends before it starts"},
      {"1970-1990,1990-2000", "error: periods 1970-1990 and 1990-2000 overlap"},
      {"1990-2000,1970-1995", "error: periods 1970-1995 and 1990-2000 overlap"},
      {"1970-", "error: \"1970-\" is not a range of years such as 1970-1989"},
      {"1970-1989,", "error: \"\" is not a range of years such as 1970-1989"},
      {"abc", "error: \"abc\" is not a range of years such as 1970-1989"},
      {"10000-10010", "error: \"10000-10010\" is not a range of years such as 1970-1989"},
      {"1970:2024", "error: a step is written first:last:step, as 1970:2024:10"},
      {"1970:2024:x", "error: a step is written first:last:step, as 1970:2024:10"},
      {"1970:2024:0", "error: the step must be at least one year"},
      {"2024:1970:10", "error: 2024:1970:10 ends before it starts"},
      {"", "error: no periods given"},
  };
  // The trace names the input text when a row fails, since the rows share one assertion.
  for (auto [text, want] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(labels(text), want);
  }
  std::string err;
  // Two periods of ten years with a ten-year gap: the checks take the years just outside the
  // table, the edges of the periods and a year inside the gap.
  PeriodIndex idx(parse_periods("1970-1979,1990-1999", err));
  EXPECT_EQ(idx.of(1969), -1);
  EXPECT_EQ(idx.of(1970), 0);
  EXPECT_EQ(idx.of(1979), 0);
  EXPECT_EQ(idx.of(1985), -1);  // the gap between the periods
  EXPECT_EQ(idx.of(1999), 1);
  EXPECT_EQ(idx.of(2000), -1);
}

// The interval rows differ in what follows the slash: a full date moves the last year, while a
// month and day or nothing at all leaves it at the start's year.
TEST(periods_test, years_of_dates) {
  using Y = std::optional<std::pair<int, int>>;
  const std::pair<const char*, Y> cases[] = {
      {"1994", Y{{1994, 1994}}},
      {"1994-05", Y{{1994, 1994}}},
      {"1994-05-17", Y{{1994, 1994}}},
      {"1994-05-17T08:00:00Z", Y{{1994, 1994}}},
      {" 1994-05-17 ", Y{{1994, 1994}}},
      {"1990/1995", Y{{1990, 1995}}},
      {"1994-12-30/1995-01-02", Y{{1994, 1995}}},
      {"1994-05-17/06-02", Y{{1994, 1994}}},  // the end keeps the start's year
      {"1994-05-17/", Y{{1994, 1994}}},
      {"94", std::nullopt},
      {"19945", std::nullopt},
      {"May 1994", std::nullopt},
      {"", std::nullopt},
  };
  for (auto [s, want] : cases) {
    SCOPED_TRACE(s);
    EXPECT_EQ(date_years(s), want);
  }
  // parse_year wants the whole text to be a number once blanks are stripped, so a decimal part or
  // a prefix such as "c." is refused, not skipped.
  EXPECT_EQ(parse_year(" 1994 "), 1994);
  EXPECT_FALSE(parse_year("1994.0"));
  EXPECT_FALSE(parse_year("c. 1994"));
  EXPECT_FALSE(parse_year(""));
}

}  // namespace
}  // namespace tf
