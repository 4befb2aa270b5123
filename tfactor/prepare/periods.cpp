/*
 * Turns a period list into sorted ranges of years that do not overlap, tabulates them for lookup
 * by year, and reads years out of date text. parse_periods takes text with a colon as a step and
 * other text as a comma list. PeriodIndex relies on the ascending order of the result, since it
 * takes its bounds from the first and last entries. Malformed years come back from the helpers as
 * nullopt, which parse_periods turns into a message and an empty list.
 */
#include "tfactor/prepare/periods.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tf {

namespace {

std::string_view strip(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A year of the period list: 0 to 9999, digits only.
std::optional<int> year_of(std::string_view s) {
  s = strip(s);
  // Four characters at most keep the value within 9999, so v cannot overflow and the label stays
  // four digits wide.
  if (s.empty() || s.size() > 4) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string label(int first, int last) {
  char buf[32];
  if (first == last)
    std::snprintf(buf, sizeof buf, "%04d", first);
  else
    std::snprintf(buf, sizeof buf, "%04d-%04d", first, last);
  return buf;
}

// Four digits at the start of s, followed by the end or by '-', 'T' or '/'.
std::optional<int> leading_year(std::string_view s) {
  if (s.size() < 4) return std::nullopt;
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  if (s.size() > 4 && s[4] != '-' && s[4] != 'T' && s[4] != '/') return std::nullopt;
  return v;
}

}  // namespace

std::vector<Period> parse_periods(std::string_view text, std::string& err) {
  std::vector<Period> out;
  text = strip(text);
  auto bad = [&](std::string why) {
    err = std::move(why);
    return std::vector<Period>{};
  };
  if (text.empty()) return bad("no periods given");
  if (text.find(':') != text.npos) {
    // first:last:step
    size_t a = text.find(':'), b = text.find(':', a + 1);
    if (b == text.npos || text.find(':', b + 1) != text.npos)
      return bad("a step is written first:last:step, as 1970:2024:10");
    auto f = year_of(text.substr(0, a)), l = year_of(text.substr(a + 1, b - a - 1));
    auto st = year_of(text.substr(b + 1));
    if (!f || !l || !st) return bad("a step is written first:last:step, as 1970:2024:10");
    if (*l < *f) return bad(std::string(text) + " ends before it starts");
    // A step of 0 would leave y where it is and the loop below would not end.
    if (*st < 1) return bad("the step must be at least one year");
    // The last period is cut at the end year: for 1970:2024:10, y = 2020 gives e = min(2024, 2029)
    // = 2024.
    for (int y = *f; y <= *l; y += *st) {
      int e = std::min(*l, y + *st - 1);
      out.push_back({y, e, label(y, e)});
    }
    return out;
  }
  size_t pos = 0;
  // The test is <= so that a trailing comma yields one more, empty piece, which is then refused as
  // a range.
  while (pos <= text.size()) {
    size_t c = text.find(',', pos);
    std::string_view r = strip(text.substr(pos, c == text.npos ? text.npos : c - pos));
    pos = c == text.npos ? text.size() + 1 : c + 1;
    size_t d = r.find('-');
    auto f = year_of(r.substr(0, d));
    auto l = d == r.npos ? f : year_of(r.substr(d + 1));
    if (!f || !l)
      return bad("\"" + std::string(r) + "\" is not a range of years such as 1970-1989");
    if (*l < *f) return bad(std::string(r) + " ends before it starts");
    out.push_back({*f, *l, label(*f, *l)});
  }
  std::sort(out.begin(), out.end(),
            [](const Period& a, const Period& b) { return a.first < b.first; });
  // After the sort by first year, comparing neighbours is enough to find an overlap; sharing a
  // single year counts as one.
  for (size_t i = 1; i < out.size(); ++i)
    if (out[i].first <= out[i - 1].last)
      return bad("periods " + out[i - 1].label + " and " + out[i].label + " overlap");
  return out;
}

PeriodIndex::PeriodIndex(const std::vector<Period>& p) {
  // The defaults lo_ = 0 and hi_ = -1 then make of() return -1 for any year.
  if (p.empty()) return;
  lo_ = p.front().first, hi_ = p.back().last;
  idx_.assign(size_t(hi_ - lo_ + 1), -1);
  for (size_t i = 0; i < p.size(); ++i)
    for (int y = p[i].first; y <= p[i].last; ++y) idx_[size_t(y - lo_)] = int(i);
}

std::optional<int> parse_year(std::string_view s) {
  s = strip(s);
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<std::pair<int, int>> date_years(std::string_view s) {
  s = strip(s);
  auto first = leading_year(s);
  if (!first) return std::nullopt;
  size_t slash = s.find('/');
  if (slash == s.npos) return std::pair{*first, *first};
  // In "1994-05-17/06-02" the part after the slash fails leading_year, so the start's year stands
  // for both.
  auto last = leading_year(strip(s.substr(slash + 1)));
  return std::pair{*first, last ? *last : *first};
}

}  // namespace tf
