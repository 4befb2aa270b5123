// Time periods of whole years, and the years of a record's date.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tf {

// Years first to last, inclusive. The label is "first-last" with four-digit years (the
// year alone when first == last), so labels sort as text in time order.
struct Period {
  int first = 0, last = 0;
  std::string label;
};

// Reads a list of ranges "1970-1989,1990-2009,2010-2024" (a single year stands for itself)
// or a step "1970:2024:10" (1970-1979, ..., 2020-2024). Years from 0 to 9999. Returns the
// periods in time order; on an error (malformed, a range that ends before it starts,
// overlapping ranges) an empty list and the reason in err.
std::vector<Period> parse_periods(std::string_view text, std::string& err);

// The period of every year, looked up by a table over the covered years.
class PeriodIndex {
 public:
  explicit PeriodIndex(const std::vector<Period>& p);
  // The index into the periods, or -1 when the year lies in none.
  int of(int year) const { return year < lo_ || year > hi_ ? -1 : idx_[size_t(year - lo_)]; }

 private:
  int lo_ = 0, hi_ = -1;  // first and last year covered
  std::vector<int> idx_;  // period of year lo_ + i, or -1
};

// A whole-number year ("1994", blanks around allowed); nullopt for anything else.
std::optional<int> parse_year(std::string_view s);

// The first and last year of an ISO 8601 date or interval as Darwin Core's eventDate holds
// them: "1994", "1994-05", "1994-05-17T08:00Z", "1990/1995", "1994-05-17/06-02" (an end that
// does not start with a year keeps the start's year). nullopt when the text does not start
// with a four-digit year.
std::optional<std::pair<int, int>> date_years(std::string_view s);

}  // namespace tf
