#include "tfactor/prepare/gridref.h"

#include <charconv>
#include <cmath>

namespace tf {

namespace {

// The National Grid's letters: A to Z without I, in a 5 x 5 block read in rows from the
// north-west. The first letter picks a 500 km square (S at the false origin), the second a
// 100 km square inside it.
constexpr std::string_view kGridLetters = "ABCDEFGHJKLMNOPQRSTUVWXYZ";
// Tetrad letters: A to Z without O, in columns from the south-west (A to E the western
// column, south to north).
constexpr std::string_view kTetradLetters = "ABCDEFGHIJKLMNPQRSTUVWXYZ";

constexpr int64_t kGridE = 700000, kGridN = 1300000;  // the lettered extent, metres

int64_t floordiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

int trailing_zeros(int64_t v) {
  int z = 0;
  while (v % 10 == 0) v /= 10, ++z;
  return z;
}

int64_t pow10(int k) {
  int64_t p = 1;
  while (k-- > 0) p *= 10;
  return p;
}

}  // namespace

std::optional<int64_t> parse_cell_size(std::string_view s) {
  int64_t unit = 1;
  if (s.ends_with("km")) {
    unit = 1000, s.remove_suffix(2);
  } else if (s.ends_with("m")) {
    s.remove_suffix(1);
  }
  if (s.empty() || s.size() > 12) return std::nullopt;
  // Whole number, or a decimal fraction of km that gives whole metres.
  int64_t whole = 0, frac = 0, scale = 1;
  size_t dot = s.find('.');
  std::string_view a = s.substr(0, dot), b = dot == s.npos ? "" : s.substr(dot + 1);
  if (a.empty() || (dot != s.npos && b.empty())) return std::nullopt;
  for (char c : a) {
    if (c < '0' || c > '9') return std::nullopt;
    whole = whole * 10 + (c - '0');
  }
  for (char c : b) {
    if (c < '0' || c > '9') return std::nullopt;
    frac = frac * 10 + (c - '0'), scale *= 10;
  }
  int64_t m = whole * unit;
  if (frac * unit % scale != 0) return std::nullopt;
  m += frac * unit / scale;
  if (m <= 0) return std::nullopt;
  return m;
}

std::string cell_size_label(int64_t side) {
  if (side % 1000 == 0) return std::to_string(side / 1000) + "km";
  return std::to_string(side) + "m";
}

bool in_national_grid(int64_t e, int64_t n) { return e >= 0 && e < kGridE && n >= 0 && n < kGridN; }

bool os_side(int64_t side) {
  if (side == 100000 || side == 10000 || side == 5000 || side == 2000) return true;
  return side >= 1 && side <= 1000 && pow10(trailing_zeros(side)) == side;
}

std::optional<Square> parse_gridref(std::string_view ref, std::string* why) {
  auto fail = [&](const char* w) -> std::optional<Square> {
    if (why) *why = w;
    return std::nullopt;
  };
  std::string r;
  for (char c : ref)
    if (c != ' ' && c != '\t') r += upper(c);
  if (r.empty()) return fail("empty grid reference");
  if (r.size() < 2) return fail("a grid reference starts with two letters");
  size_t l1 = kGridLetters.find(r[0]), l2 = kGridLetters.find(r[1]);
  if (l1 == kGridLetters.npos || l2 == kGridLetters.npos)
    return fail("a grid reference starts with two grid letters (A to Z without I)");
  // 500 km square: S at column 2, row 3 of the block is the false origin.
  int64_t e = (int64_t(l1 % 5) - 2) * 500000 + int64_t(l2 % 5) * 100000;
  int64_t n = (3 - int64_t(l1 / 5)) * 500000 + (4 - int64_t(l2 / 5)) * 100000;
  if (!in_national_grid(e, n)) return fail("grid letters outside the National Grid");
  size_t k = 2;
  while (k < r.size() && r[k] >= '0' && r[k] <= '9') ++k;
  size_t nd = k - 2;  // digits
  if (nd % 2 != 0) return fail("odd number of digits in a grid reference");
  if (nd > 10) return fail("more than ten digits in a grid reference");
  int64_t side = pow10(5 - int(nd / 2));
  int64_t de = 0, dn = 0;
  for (size_t i = 0; i < nd / 2; ++i) {
    de = de * 10 + (r[2 + i] - '0');
    dn = dn * 10 + (r[2 + nd / 2 + i] - '0');
  }
  e += de * side, n += dn * side;
  std::string_view rest = std::string_view(r).substr(k);
  if (!rest.empty()) {
    if (nd != 2) return fail("a tetrad letter or quadrant follows two digits only");
    if (rest.size() == 1) {
      size_t t = kTetradLetters.find(rest[0]);
      if (t == kTetradLetters.npos) return fail("not a tetrad letter (A to Z without O)");
      e += int64_t(t / 5) * 2000, n += int64_t(t % 5) * 2000, side = 2000;
    } else if (rest == "NE" || rest == "NW" || rest == "SE" || rest == "SW") {
      if (rest[0] == 'N') n += 5000;
      if (rest[1] == 'E') e += 5000;
      side = 5000;
    } else {
      return fail("unexpected characters after the digits of a grid reference");
    }
  }
  return Square{e, n, side};
}

std::string os_name(int64_t e, int64_t n, int64_t side) {
  int64_t e100 = e / 100000, n100 = n / 100000;  // 100 km square
  // Letter positions in the 5 x 5 blocks, rows counted from the north.
  int64_t c1 = e100 / 5 + 2, r1 = 3 - n100 / 5;
  int64_t c2 = e100 % 5, r2 = 4 - n100 % 5;
  std::string s{kGridLetters[size_t(r1 * 5 + c1)], kGridLetters[size_t(r2 * 5 + c2)]};
  if (side == 100000) return s;
  int64_t re = e % 100000, rn = n % 100000;  // metres within the 100 km square
  if (side == 5000 || side == 2000) {
    s += char('0' + re / 10000);
    s += char('0' + rn / 10000);
    int64_t qe = re % 10000, qn = rn % 10000;
    if (side == 5000) return s + (qn >= 5000 ? 'N' : 'S') + (qe >= 5000 ? 'E' : 'W');
    return s + kTetradLetters[size_t(qe / 2000 * 5 + qn / 2000)];
  }
  size_t digits = size_t(5 - trailing_zeros(side));
  for (int64_t v : {re / side, rn / side}) {
    std::string d = std::to_string(v);
    s += std::string(digits - d.size(), '0') + d;
  }
  return s;
}

int64_t Grid::index(double v) const { return int64_t(std::floor(v / double(side))); }

std::optional<std::pair<int64_t, int64_t>> Grid::cell_of(const Square& sq) const {
  int64_t ix = floordiv(sq.e, side), iy = floordiv(sq.n, side);
  if (floordiv(sq.e + sq.side - 1, side) != ix || floordiv(sq.n + sq.side - 1, side) != iy)
    return std::nullopt;
  return std::pair{ix, iy};
}

bool Grid::nameable(int64_t ix, int64_t iy) const {
  return naming != Naming::os || in_national_grid(ix * side, iy * side);
}

std::string Grid::name(int64_t ix, int64_t iy) const {
  switch (naming) {
    case Naming::os:
      return os_name(ix * side, iy * side, side);
    case Naming::eea: {
      // The European grid's code: size, then the south-west corner divided by the size's
      // power of ten (10kmE432N321 is the 10 km cell at 4320000, 3210000).
      int64_t p = pow10(trailing_zeros(side));
      return cell_size_label(side) + "E" + std::to_string(ix * side / p) + "N" +
             std::to_string(iy * side / p);
    }
    case Naming::plain:
      break;
  }
  return "E" + std::to_string(ix * side) + "N" + std::to_string(iy * side);
}

}  // namespace tf
