/*
 * Turns the period labels of a run into distinct periods with an order and, where they have one, a
 * numeric value. order_periods tests whether all labels are numbers, dates or year-months, then
 * either bins them into ranges or merges equal numbers and sorts by the given list, by value or by
 * bytes. In the result, of maps each input label to a period, labels and x describe the periods,
 * and order is the sorted sequence of their indices; sorting moves only order. Its errors come
 * back in err with an empty result, while read_period_order, which parses a list of periods,
 * throws DataError.
 */
#include "tfactor/pipeline/periodorder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <unordered_map>

#include "toolkit/platform.h"
#include "tfactor/input/table.h"
#include "tfactor/input/text.h"

namespace tf {

namespace {

// Compares directly rather than with std::isdigit, which is undefined for the negative char values
// that UTF-8 bytes can have.
bool digit(char c) { return c >= '0' && c <= '9'; }

// A canonical number apart: sign, whole part, fraction (no leading / trailing zeros).
struct Num {
  bool neg = false;
  std::string whole, frac;
};
// Expects the form that canonical_number returns: "-12.5" becomes neg, "12" and "5"; "7" has an
// empty fraction.
Num split(const std::string& c) {
  Num n;
  std::string_view s = c;
  if (!s.empty() && s[0] == '-') n.neg = true, s.remove_prefix(1);
  size_t dot = s.find('.');
  n.whole = std::string(s.substr(0, dot));
  if (dot != std::string_view::npos) n.frac = std::string(s.substr(dot + 1));
  return n;
}
// a < b for canonical numbers.
bool less(const Num& a, const Num& b) {
  // With different signs the negative one is smaller. Zero never carries a sign here, because
  // canonical_number drops it.
  if (a.neg != b.neg) return a.neg;
  auto mag = [](const Num& x, const Num& y) {  // |x| < |y|
    // Without leading zeros, more digits mean a larger number (9 < 10), and at equal length text
    // order is numeric order. Fractions compare as text from the left: "25" < "3" as 0.25 < 0.3.
    if (x.whole.size() != y.whole.size()) return x.whole.size() < y.whole.size();
    if (x.whole != y.whole) return x.whole < y.whole;
    return x.frac < y.frac;
  };
  // Two negatives compare the other way round: -3 < -2 because |-2| < |-3|.
  return a.neg ? mag(b, a) : mag(a, b);
}

int days_in_month(int y, int m) {
  // m must be 1 to 12, as date_value checks before calling. By the leap rule 2000 has 29 days in
  // February and 1900 has 28.
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : d[m - 1];
}

// Takes digits only and does not check for overflow; callers pass at most four.
int number(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

}  // namespace

const char* kind_name(PeriodKind k) {
  switch (k) {
    case PeriodKind::numeric: return "numeric";
    case PeriodKind::date: return "date";
    case PeriodKind::month: return "year-month";
    case PeriodKind::text: return "text";
    case PeriodKind::given: return "given";
    case PeriodKind::ranges: return "ranges";
  }
  return "text";
}

std::string kind_text(PeriodKind k) {
  switch (k) {
    case PeriodKind::numeric: return "numbers, ordered by value, slope per unit";
    case PeriodKind::date: return "dates, ordered in time, slope per year";
    case PeriodKind::month: return "year-months, ordered in time, slope per year";
    case PeriodKind::text: return "text, ordered by byte order, slope per position";
    case PeriodKind::given: return "text, in the order given (--period-order, or the levels of an R factor), slope per position";
    case PeriodKind::ranges: return "ranges of --periods, ordered in time, slope per year";
  }
  return "";
}

// Equal numbers give equal strings, so the result can serve as a map key: "+007.50" gives "7.5",
// ".5" gives "0.5" and "-0.0" gives "0". An empty label, a lone sign or point, and exponents such
// as "1e5" give nullopt.
std::optional<std::string> canonical_number(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) neg = s[0] == '-', s.remove_prefix(1);
  size_t i = 0;
  while (i < s.size() && digit(s[i])) ++i;
  std::string_view whole = s.substr(0, i), frac;
  if (i < s.size() && s[i] == '.') {
    size_t j = i + 1;
    while (j < s.size() && digit(s[j])) ++j;
    frac = s.substr(i + 1, j - i - 1);
    i = j;
  }
  if (i != s.size() || (whole.empty() && frac.empty())) return std::nullopt;
  while (!whole.empty() && whole[0] == '0') whole.remove_prefix(1);
  while (!frac.empty() && frac.back() == '0') frac.remove_suffix(1);
  std::string c = std::string(whole.empty() ? "0" : whole);
  if (!frac.empty()) c += "." + std::string(frac);
  if (neg && c != "0") c = "-" + c;
  return c;
}

// Gives the year plus the elapsed part of it, so 2000-07 is 2000.5. month is set only on success.
std::optional<double> date_value(std::string_view s, bool& month) {
  auto digits = [&](size_t b, size_t n) {
    for (size_t k = b; k < b + n; ++k)
      if (!digit(s[k])) return false;
    return true;
  };
  // The length is tested first, so the fixed positions read after it exist.
  if ((s.size() != 7 && s.size() != 10) || !digits(0, 4) || s[4] != '-' || !digits(5, 2))
    return std::nullopt;
  int y = number(s.substr(0, 4)), m = number(s.substr(5, 2));
  if (m < 1 || m > 12) return std::nullopt;
  if (s.size() == 7) {
    month = true;
    return y + (m - 1) / 12.0;
  }
  if (s[7] != '-' || !digits(8, 2)) return std::nullopt;
  int d = number(s.substr(8, 2));
  if (d < 1 || d > days_in_month(y, m)) return std::nullopt;
  month = false;
  // Days elapsed before this date: 2000-03-01 gives 31 + 29 = 60, and 60 / 366 makes 2000.164. The
  // fraction stays below 1, so floor gives back the year.
  int doy = d - 1;
  for (int k = 1; k < m; ++k) doy += days_in_month(y, k);
  int ylen = days_in_month(y, 2) == 29 ? 366 : 365;
  return y + double(doy) / ylen;
}

PeriodOrder order_periods(const std::vector<std::string>& labels,
                          const std::vector<std::string>& given,
                          const std::vector<Period>& ranges, std::string& err) {
  PeriodOrder po;
  const size_t n = labels.size();
  // The kind of the labels: numbers, dates, year-months or text.
  std::vector<std::string> canon(n);
  std::vector<double> dv(n, 0);
  bool numeric = n > 0, dates = n > 0, months = n > 0;
  for (size_t k = 0; k < n && (numeric || dates || months); ++k) {
    if (numeric) {
      auto c = canonical_number(labels[k]);
      if (c) canon[k] = *c;
      else numeric = false;
    }
    bool month = false;
    auto v = date_value(labels[k], month);
    // Dates mixed with year-months clear both flags, and the labels then count as text.
    if (!v) dates = months = false;
    else dv[k] = *v, dates = dates && !month, months = months && month;
  }

  if (!ranges.empty()) {
    if (!numeric && !dates && !months) {
      size_t k = 0;
      while (k < n && canonical_number(labels[k])) ++k;
      err = "--periods bins periods that are numbers or dates, not \"" + labels[k] + "\"";
      return {};
    }
    // Ranges win over a given order: this branch returns before given is looked at.
    po.kind = PeriodKind::ranges;
    std::vector<int64_t> bin(n, -1);
    std::vector<uint8_t> used(ranges.size(), 0);
    for (size_t k = 0; k < n; ++k) {
      // Dates are binned by their year, numbers by their full value. The last year is inclusive,
      // so 1996 to 2000 takes 2000.5 but not 2001; where ranges overlap, the first match wins.
      double v = numeric ? std::strtod(canon[k].c_str(), nullptr) : std::floor(dv[k]);
      for (size_t r = 0; r < ranges.size(); ++r)
        if (v >= ranges[r].first && v < double(ranges[r].last) + 1) {
          bin[k] = int64_t(r), used[r] = 1;
          break;
        }
    }
    std::vector<int64_t> num(ranges.size(), -1);
    // Ranges that no label falls into are dropped and the rest renumbered: with the middle one of
    // three unused, num is 0, -1, 1. Periods keep the sequence of the ranges passed in, and x is
    // the midpoint, 1998 for 1996 to 2000.
    for (size_t r = 0; r < ranges.size(); ++r) {
      if (!used[r]) continue;
      num[r] = int64_t(po.labels.size());
      po.order.push_back(uint32_t(po.labels.size()));
      po.labels.push_back(ranges[r].label);
      po.x.push_back((ranges[r].first + ranges[r].last) / 2.0);
    }
    po.of.resize(n);
    for (size_t k = 0; k < n; ++k) po.of[k] = bin[k] < 0 ? -1 : num[size_t(bin[k])];
    return po;
  }

  // Equal numbers are one period under the first label seen.
  po.of.resize(n);
  std::vector<Num> nums;
  if (numeric) {
    std::unordered_map<std::string, int64_t> seen;
    for (size_t k = 0; k < n; ++k) {
      // For a number already seen, emplace changes nothing and returns the existing entry, so "1"
      // and "1.0" share one index.
      auto [it, fresh] = seen.emplace(canon[k], int64_t(po.labels.size()));
      if (fresh) {
        po.labels.push_back(labels[k]);
        po.x.push_back(std::strtod(canon[k].c_str(), nullptr));
        nums.push_back(split(canon[k]));
      }
      po.of[k] = it->second;
    }
  } else {
    for (size_t k = 0; k < n; ++k) po.of[k] = int64_t(k);
    po.labels = labels;
    po.x.assign(n, 0);
    if (dates || months)
      for (size_t k = 0; k < n; ++k) po.x[k] = dv[k];
  }
  const size_t m = po.labels.size();
  po.order.resize(m);
  for (size_t k = 0; k < m; ++k) po.order[k] = uint32_t(k);
  auto& L = po.labels;
  // Labels must match the list exactly, and merged numbers are looked up under their first label
  // only. Listed periods that the data lack are ignored.
  if (!given.empty()) {
    po.kind = PeriodKind::given;
    std::unordered_map<std::string, size_t> at;
    for (size_t k = 0; k < given.size(); ++k)
      if (!at.emplace(given[k], k).second) {
        err = "--period-order lists \"" + given[k] + "\" twice";
        return {};
      }
    for (size_t k = 0; k < m; ++k)
      if (!at.count(L[k])) {
        err = "period \"" + L[k] + "\" of the data is not in --period-order";
        return {};
      }
    std::sort(po.order.begin(), po.order.end(),
              [&](uint32_t a, uint32_t b) { return at[L[a]] < at[L[b]]; });
  } else if (numeric) {
    po.kind = PeriodKind::numeric;
    // Compares digits rather than x, so long numbers that round to the same double still sort
    // correctly.
    std::sort(po.order.begin(), po.order.end(),
              [&](uint32_t a, uint32_t b) { return less(nums[a], nums[b]); });
  } else if (dates || months) {
    po.kind = dates ? PeriodKind::date : PeriodKind::month;
    // Fixed-width year, month and day make byte order the order in time.
    std::sort(po.order.begin(), po.order.end(), [&](uint32_t a, uint32_t b) { return L[a] < L[b]; });
  } else {
    po.kind = PeriodKind::text;
    std::sort(po.order.begin(), po.order.end(), [&](uint32_t a, uint32_t b) { return L[a] < L[b]; });
  }
  return po;
}

// Takes either "@path" with one period per line, or a comma-separated list. A label that contains
// a comma needs the file form, as its lines are not split. Blank entries are skipped.
std::vector<std::string> read_period_order(const std::string& arg) {
  std::vector<std::string> v;
  auto add = [&](std::string_view s, const std::string& where, int64_t line) {
    if (auto at = bad_utf8(s)) throw DataError(where, line, not_utf8(s, *at));
    s = trim(s);
    if (!s.empty()) v.push_back(nfc(s));
  };
  if (!arg.empty() && arg[0] == '@') {
    const std::string path = arg.substr(1);
    std::ifstream f(tk::path_utf8(path), std::ios::binary);
    if (!f) throw DataError(path, 0, "cannot open (the list of --period-order)");
    std::string l;
    for (int64_t line = 1; std::getline(f, l); ++line) {
      // Binary mode keeps the carriage return of Windows line ends, and a byte order mark may
      // precede the first line; left in, either could become part of a label.
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (line == 1 && l.compare(0, 3, "\xEF\xBB\xBF") == 0) l.erase(0, 3);
      add(l, path, line);
    }
    return v;
  }
  size_t b = 0;
  for (;;) {
    size_t e = arg.find(',', b);
    add(std::string_view(arg).substr(b, e == std::string::npos ? std::string::npos : e - b),
        "--period-order", 0);
    if (e == std::string::npos) break;
    b = e + 1;
  }
  return v;
}

}  // namespace tf
