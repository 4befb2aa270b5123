// Text records: field rendering, layouts, free-format lines and their wrap, line reads,
// F-field input and the free-format integer answer.
#include "toolkit/records.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/testrun.h"

namespace {

const float nan_ = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();
const double dinf = std::numeric_limits<double>::infinity();
const float negnan = std::copysign(nan_, -1.0f);

// Words used as values; they must outlive the tables that view them.
const tk::Word s1 = tk::word("S1");
const tk::Word s2 = tk::word("S2");

// The text of one formatted write collected in memory.
std::string render(std::string_view layout, const std::vector<tk::Val>& v) {
  std::string s;
  tk::Out o(&s);
  tk::Layout l(layout);
  tk::put(o, l, v.data(), v.size());
  o.flush();
  return s;
}

// The text of one free-format write collected in memory.
std::string renderf(const std::vector<tk::Val>& v) {
  std::string s;
  tk::Out o(&s);
  tk::putf(o, v.data(), v.size());
  o.flush();
  return s;
}

// One value under one descriptor. A blank is a blank here.
struct FieldCase {
  const char* layout;
  tk::Val v;
  const char* want;
};

const FieldCase fields[] = {
    // The common cases.
    {"(F4.2)", 0.74f, "0.74"},
    {"(F5.2)", 0.74f, " 0.74"},
    {"(F4.2)", -0.5f, "-.50"},
    {"(F4.2)", 12.345f, "****"},
    {"(F6.0)", 123.4f, "  123."},
    {"(F6.0)", 0.3f, "    0."},
    {"(F6.0)", 123456.7f, "******"},
    {"(F7.3)", -0.0004f, "  0.000"},
    {"(F8.3)", 1234.5678f, "1234.568"},
    {"(I5)", 123456, "*****"},
    {"(I7)", -12, "    -12"},
    // Width boundaries.
    {"(F4.2)", 10.0f, "****"},
    {"(F6.0)", 15000.0f, "15000."},
    {"(F6.0)", 99999.4f, "99999."},
    {"(F6.0)", 99999.5f, "******"},  // a tie that rounds up to 100000
    {"(F7.3)", -0.0001f, "  0.000"},
    {"(I5)", -1234, "-1234"},
    {"(F4.2)", 9.994f, "9.99"},
    {"(F4.2)", 9.995f, "9.99"},  // the float lies below 9.995
    {"(F4.2)", 9.996f, "****"},
    {"(F4.2)", 0.995f, "1.00"},   // the float lies above 0.995
    {"(F4.2)", -0.995f, "****"},  // -1.00 is one too long and has no leading zero
    {"(F4.2)", -0.006f, "-.01"},
    {"(F4.2)", -0.005f, "0.00"},  // rounds to zero: no sign
    {"(F4.2)", -0.0f, "0.00"},
    {"(F4.2)", 0.0f, "0.00"},
    {"(F3.2)", 0.5f, ".50"},
    {"(F3.2)", -0.5f, "***"},
    {"(F2.0)", 0.3f, "0."},
    {"(F1.0)", 0.3f, "."},
    {"(F2.0)", -0.6f, "**"},
    {"(F3.0)", -0.6f, "-1."},
    {"(F6.0)", -0.3f, "    0."},
    {"(F7.1)", 99999.94f, "99999.9"},
    {"(F7.1)", 99999.95f, "*******"},
    {"(F10.4)", 12345.678f, "12345.6777"},
    {"(F10.4)", -1234.5678f, "-1234.5677"},
    {"(F10.4)", 123456.78f, "**********"},
    {"(F10.1)", 12345678.0f, "12345678.0"},
    {"(F10.1)", 123456789.0f, "**********"},
    {"(F10.1)", 1e30f, "**********"},
    {"(F6.0)", FLT_MAX, "******"},
    {"(F10.1)", 1e300, "**********"},
    {"(F8.4)", 1e-40f, "  0.0000"},
    {"(F8.4)", -1e-40f, "  0.0000"},
    {"(F7.4)", 0.2703f, " 0.2703"},
    {"(F6.3)", 0.74f, " 0.740"},
    // Exact ties go to the even digit.
    {"(F6.0)", 0.5f, "    0."},
    {"(F6.0)", 1.5f, "    2."},
    {"(F6.0)", 2.5f, "    2."},
    {"(F6.0)", -0.5f, "    0."},
    {"(F6.0)", -2.5f, "   -2."},
    {"(F6.0)", 99998.5f, "99998."},
    {"(F5.2)", 0.125f, " 0.12"},
    {"(F5.2)", 0.375f, " 0.38"},
    {"(F5.2)", -0.125f, "-0.12"},
    {"(F4.1)", 0.25f, " 0.2"},
    {"(F4.1)", 0.75f, " 0.8"},
    // The exact binary value decides, not its shortest decimal form.
    {"(F6.2)", 1.005f, "  1.00"},
    {"(F6.2)", 1.015f, "  1.01"},
    {"(F4.2)", 0.755f, "0.75"},
    {"(F4.2)", 0.745f, "0.75"},
    {"(F8.4)", 0.00005f, "  0.0000"},
    {"(F8.4)", 0.00005, "  0.0001"},  // the double lies above the half
    {"(F7.1)", 0.05f, "    0.1"},
    {"(F7.1)", -0.05f, "   -0.1"},
    {"(F7.3)", 0.0005f, "  0.001"},
    {"(F7.3)", -0.0005f, " -0.001"},
    // Not-a-number and infinities.
    {"(F4.2)", nan_, " NaN"},
    {"(F8.3)", negnan, "     NaN"},
    {"(F3.0)", nan_, "NaN"},
    {"(F2.1)", nan_, "**"},
    {"(F3.1)", inf, "Inf"},
    {"(F2.0)", inf, "**"},
    {"(F7.3)", inf, "    Inf"},
    {"(F7.3)", -inf, "   -Inf"},
    {"(F4.2)", -inf, "-Inf"},
    {"(F3.1)", -inf, "***"},
    {"(F8.3)", inf, "Infinity"},
    {"(F8.3)", -inf, "    -Inf"},  // -Infinity does not fit in 8
    {"(F9.4)", -inf, "-Infinity"},
    {"(F10.4)", inf, "  Infinity"},
    {"(F10.4)", -inf, " -Infinity"},
    {"(F10.1)", dinf, "  Infinity"},
    // Integers.
    {"(I4)", 0, "   0"},
    {"(I1)", 0, "0"},
    {"(I1)", 10, "*"},
    {"(I1)", -1, "*"},
    {"(I2)", -1, "-1"},
    {"(I4)", 9999, "9999"},
    {"(I4)", 10000, "****"},
    {"(I4)", -999, "-999"},
    {"(I4)", -1000, "****"},
    {"(I9)", 100000000, "100000000"},
    {"(I10)", std::numeric_limits<int32_t>::max(), "2147483647"},
    {"(I11)", std::numeric_limits<int32_t>::min(), "-2147483648"},
    {"(I10)", std::numeric_limits<int32_t>::min(), "**********"},
    // Texts.
    {"(A10)", s1, "S1        "},
    {"(A5)", "abcdefgh", "abcde"},
    {"(A12)", "abc", "         abc"},
    {"(A1)", "xyz", "x"},
    {"(A3)", "", "   "},
    {"(A4)", "ab  ", "ab  "},
    {"(A6)", "\xe9t\xe9", "   \xe9t\xe9"},
};

void fieldcases() {
  for (const FieldCase& c : fields) {
    SCOPED_TRACE(std::string(c.layout) + " -> [" + c.want + "]");
    EXPECT_EQ(render(c.layout, {c.v}), std::string(c.want) + "\n");

    // The field renderer on its own writes exactly w characters.
    tk::Layout l(c.layout);
    ASSERT_EQ(l.items().size(), 1u);
    const tk::Layout::Item& it = l.items()[0];
    std::string buf(it.w + 1, '#');
    switch (it.k) {
      case tk::Layout::Item::I:
        tk::edi(buf.data(), it.w, c.v.i);
        break;
      case tk::Layout::Item::F:
        tk::edf(buf.data(), it.w, it.d, c.v.k == tk::Val::F ? double(c.v.f) : c.v.d);
        break;
      case tk::Layout::Item::A:
        tk::eda(buf.data(), it.w, c.v.s);
        break;
      default:
        FAIL() << "unexpected descriptor";
    }
    EXPECT_EQ(buf, std::string(c.want) + "#");
  }
}

// Whole formatted writes: several descriptors, fewer values than the layout takes, /,
// quoted text, nX and repeat counts.
struct LayoutCase {
  const char* layout;
  std::vector<tk::Val> v;
  const char* want;
};

void layoutcases() {
  const LayoutCase cases[] = {
      {"(A10,1X,A10,F8.3,F7.3,I7,2F7.1,2I7)",
       {s1, s2, 1.5f, 0.25f, 7},
       "S1         S2           1.500  0.250      7\n"},
      {"(A10,1X,A10,F8.3,F7.3,I7,2F7.1,2I7)",
       {s1, s2, 1.5f, 0.25f, 7, 10.0f, -2.25f, 3, 4},
       "S1         S2           1.500  0.250      7   10.0   -2.2      3      4\n"},
      {"(1X,'Type value of Benchmark Limit ','(default=',F4.2,')...')",
       {0.2703f},
       " Type value of Benchmark Limit (default=0.27)...\n"},
      {"(1X,'Type value of Benchmark Limit ','(default=',F4.2,')...')",
       {},
       " Type value of Benchmark Limit (default=\n"},
      {"(/,/,'Press <RETURN> to exit',/,/,/,'----------------------')",
       {},
       "\n\nPress <RETURN> to exit\n\n\n----------------------\n"},
      {"(/,'  *** ERROR *** File does not exist',/,' Type another name')",
       {},
       "\n  *** ERROR *** File does not exist\n Type another name\n"},
      {"(I5,/)", {3}, "    3\n\n"},
      {"(/)", {}, "\n\n"},
      {"(I3,/,I3)", {1, 2}, "  1\n  2\n"},
      {"(I3,/,I3)", {1}, "  1\n\n"},
      {"(I2,2X,I2)", {1, 2}, " 1   2\n"},
      {"(I2,2X,I2)", {1}, " 1\n"},
      {"(I2,4X)", {1}, " 1\n"},
      {"(I2,2X,'a')", {1}, " 1  a\n"},
      {"(I2,2X,/,I2)", {1, 2}, " 1\n 2\n"},
      {"(4X,'x')", {}, "    x\n"},
      {"('abc')", {}, "abc\n"},
      {"(3F8.4)", {0.5f, 0.25f, 1.0f}, "  0.5000  0.2500  1.0000\n"},
      {"(2A10,I5,1X,F6.0)", {s1, s2, 12, 123.4f}, "S1        S2           12   123.\n"},
      {"(2I4,/,3I2)", {1, 2, 3, 4, 5}, "   1   2\n 3 4 5\n"},
      {"(A10,F7.3)", {s1}, "S1        \n"},
      {"(1X,'n =',I5,' done')", {}, " n =\n"},
      {"(1X,'n =',I5,' done')", {3}, " n =    3 done\n"},
      {"(F7.3,F7.3)", {0.1f, 0.1}, "  0.100  0.100\n"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(render(c.layout, c.v), c.want);
  }
}

TEST(records_test, layout_is_reused_across_writes) {
  static const tk::Layout l("(I4,F6.2)");
  std::string s;
  tk::Out o(&s);
  tk::put(o, l, {1, 0.5f});
  tk::put(o, l, {2});
  tk::put(o, l, {-3, -1.0f});
  o.flush();
  EXPECT_EQ(s, "   1  0.50\n   2\n  -3 -1.00\n");
}

TEST(records_test, bad_layouts_are_refused) {
  for (const char* bad : {"(Q5)", "(I5", "(1X,'abc)"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(tk::Layout{bad}, std::invalid_argument);
  }
}

// Free-format lines.
struct FreeCase {
  std::vector<tk::Val> v;
  const char* want;
};

void freecases() {
  const FreeCase cases[] = {
      {{100, "  Sample  ", s1}, " 100  Sample  S1        \n"},
      {{"Calculating"}, " Calculating\n"},
      {{" Calculating totals"}, "  Calculating totals\n"},
      {{" Too many samples - limit is", 4000}, "  Too many samples - limit is 4000\n"},
      {{"Number of time periods exceeds maximum which is", 100},
       " Number of time periods exceeds maximum which is 100\n"},
      {{0}, " 0\n"},
      {{-12}, " -12\n"},
      {{std::numeric_limits<int32_t>::min()}, " -2147483648\n"},
      {{1, 2, 3}, " 1 2 3\n"},
      {{1, "x", 2}, " 1x 2\n"},
      {{s1, s2}, " S1        S2        \n"},
      {{"Phi", 0.5f, 3}, " Phi  0.5 3\n"},
      {{-1, -2.5f}, " -1 -2.5\n"},
      // Reals: blank, sign column, 9 significant digits.
      {{412345.0f}, "  412345.\n"},
      {{0.1f}, "  0.100000001\n"},
      {{0.1}, "  0.1\n"},
      {{-2.5f}, " -2.5\n"},
      {{0.0f}, "  0.\n"},
      {{-0.0f}, "  0.\n"},
      {{0.0}, "  0.\n"},
      {{1.0f}, "  1.\n"},
      {{100.0f}, "  100.\n"},
      {{0.74f}, "  0.74000001\n"},
      {{0.2703f}, "  0.270300001\n"},
      {{1.0f / 3.0f}, "  0.333333343\n"},
      {{123456789.0f}, "  123456792.\n"},
      {{16777216.0f}, "  16777216.\n"},
      {{1e8f}, "  100000000.\n"},
      {{999999999.0}, "  999999999.\n"},
      {{999999999.5}, "  1.E+09\n"},  // rounds up to ten digits: exponent form
      {{1e9f}, "  1.E+09\n"},
      {{1e10f}, "  1.E+10\n"},
      {{-1e10f}, " -1.E+10\n"},
      {{1.5e-5}, "  1.5E-05\n"},
      {{1.5e-5f}, "  1.49999996E-05\n"},
      {{1e-4}, "  0.0001\n"},
      {{1e-4f}, "  9.99999975E-05\n"},
      {{9.9999999996e-5}, "  0.0001\n"},  // rounds up into fixed notation
      {{0.000123456789}, "  0.000123456789\n"},
      {{0.00001234}, "  1.234E-05\n"},
      {{1234567.891}, "  1234567.89\n"},
      {{-1234567.891}, " -1234567.89\n"},
      // Ties at the ninth digit go to the even digit.
      {{1000000005.0}, "  1.E+09\n"},
      {{1000000015.0}, "  1.00000002E+09\n"},
      {{123456789.5}, "  123456790.\n"},
      {{123456788.5}, "  123456788.\n"},
      // Exponents of three digits, the ends of the 32-bit range.
      {{1e100}, "  1.E+100\n"},
      {{1e-300}, "  1.E-300\n"},
      {{FLT_MAX}, "  3.40282347E+38\n"},
      {{std::numeric_limits<float>::denorm_min()}, "  1.40129846E-45\n"},
      // Not-a-number and infinities.
      {{nan_}, "  NaN\n"},
      {{negnan}, "  NaN\n"},
      {{inf}, "  Infinity\n"},
      {{-inf}, " -Infinity\n"},
      {{dinf}, "  Infinity\n"},
      {{1, nan_, -inf}, " 1  NaN -Infinity\n"},
  };
  for (const FreeCase& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(renderf(c.v), c.want);
    // The real's text on its own.
    if (c.v.size() == 1 && (c.v[0].k == tk::Val::F || c.v[0].k == tk::Val::D)) {
      char buf[64];
      size_t n = tk::freereal(buf, c.v[0].k == tk::Val::F ? double(c.v[0].f) : c.v[0].d);
      std::string want = c.want;
      EXPECT_EQ(std::string(buf, n), want.substr(0, want.size() - 1));
    }
  }
}

// The 80-column wrap: an item goes to a new line when the current length plus its length
// reaches 80; a real counts its whole text, a text its characters, an integer its digits.
void wrapcases() {
  // Texts of n letters; the views stay valid while `store` lives.
  std::vector<std::string> store;
  store.reserve(16);
  auto text = [&store](int n, char ch) {
    store.emplace_back(n, ch);
    return std::string_view(store.back());
  };
  const std::string_view a65 = text(65, 'a'), a66 = text(66, 'a'), a70 = text(70, 'a'),
                         a73 = text(73, 'a'), a74 = text(74, 'a'), a90 = text(90, 'a'),
                         b8 = text(8, 'b'), b9 = text(9, 'b');
  auto s = [](std::string_view v) { return std::string(v); };
  struct Case {
    std::vector<tk::Val> v;
    std::string want;
  };
  const Case cases[] = {
      {{a70, 12345678}, " " + s(a70) + " 12345678\n"},      // 71 + 8 digits: 80 columns
      {{a70, 123456789}, " " + s(a70) + "\n 123456789\n"},  // 71 + 9 reaches 80
      {{a70, -12345678}, " " + s(a70) + " -12345678\n"},    // the sign is not counted
      {{a73, 1.5f}, " " + s(a73) + "  1.5\n"},              // 74 + 5
      {{a74, 1.5f}, " " + s(a74) + "\n  1.5\n"},            // 75 + 5 reaches 80
      {{a74, -2.5f}, " " + s(a74) + "\n -2.5\n"},
      {{a65, 0.1f}, " " + s(a65) + "  0.100000001\n"},    // 66 + 13
      {{a66, 0.1f}, " " + s(a66) + "\n  0.100000001\n"},  // 67 + 13
      {{a70, b8}, " " + s(a70) + s(b8) + "\n"},           // 71 + 8
      {{a70, b9}, " " + s(a70) + "\n " + s(b9) + "\n"},   // a text that starts a line
      {{a90}, " " + s(a90) + "\n"},                       // the first item never wraps
      {{a90, 1}, " " + s(a90) + "\n 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(renderf(c.v), c.want);
  }

  // Thirty integers of 7 digits: ten to a line of 80 columns.
  std::vector<tk::Val> many(30, tk::Val(1000000));
  std::string line;
  for (int k = 0; k < 10; ++k) line += " 1000000";
  EXPECT_EQ(renderf(many), line + "\n" + line + "\n" + line + "\n");
}

// Every rendering rule in one table-driven test: single fields, whole layouts,
// free-format lines and their wrap.
TEST(records_test, rendering) {
  {
    SCOPED_TRACE("fields");
    fieldcases();
  }
  {
    SCOPED_TRACE("layouts");
    layoutcases();
  }
  {
    SCOPED_TRACE("free format");
    freecases();
  }
  {
    SCOPED_TRACE("free-format wrap");
    wrapcases();
  }
}

// Fw.d of a value by the rendering rule, built on the C library's exact decimal conversion
// (which rounds the exact binary value, ties to even).
std::string fixedref(int w, int d, double v) {
  std::string t;
  if (std::isnan(v)) {
    t = "NaN";
  } else if (std::isinf(v)) {
    t = v > 0 ? "Infinity" : "-Infinity";
    if (w < 8 || int(t.size()) > w) t = v > 0 ? "Inf" : "-Inf";
  } else {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", d, std::fabs(v));
    t = buf;
    if (d == 0) t += '.';
    if (v < 0 && t.find_first_of("123456789") != std::string::npos) t = "-" + t;
    if (int(t.size()) > w) {
      size_t z = t[0] == '-' ? 1 : 0;
      if (int(t.size()) == w + 1 && t.compare(z, 2, "0.") == 0)
        t.erase(z, 1);
      else
        t = std::string(w, '*');
    }
  }
  if (int(t.size()) > w) t = std::string(w, '*');
  return std::string(w - t.size(), ' ') + t;
}

// A free-format real by the rendering rule, built on the C library's exact conversion.
std::string freeref(double v) {
  if (std::isnan(v)) return "  NaN";
  if (std::isinf(v)) return v > 0 ? "  Infinity" : " -Infinity";
  if (v == 0) return "  0.";
  const double a = std::fabs(v);
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.8e", a);  // 9 significant digits, exponent after rounding
  std::string e = buf;
  size_t at = e.find('e');
  int x = std::atoi(e.c_str() + at + 1);
  std::string t;
  if (x >= -4 && x < 9) {
    std::snprintf(buf, sizeof buf, "%.*f", 8 - x, a);
    t = buf;
    if (t.find('.') != std::string::npos) {
      while (t.back() == '0') t.pop_back();
      if (t.back() == '.') t.pop_back();
    }
    if (t.find('.') == std::string::npos) t += '.';
  } else {
    std::string m = e.substr(0, at);
    while (m.back() == '0') m.pop_back();
    std::snprintf(buf, sizeof buf, "E%c%02d", x < 0 ? '-' : '+', std::abs(x));
    t = m + buf;
  }
  return std::string(" ") + (v < 0 ? "-" : " ") + t;
}

// Random values of every magnitude, dyadic ties and values next to rounding boundaries,
// rendered under random widths and decimals, against those rules.
TEST(records_test, fields_match_exact_decimal_conversion) {
  std::mt19937 rng(41);
  std::uniform_int_distribution<int> expo(-12, 9);
  long bad = 0;
  for (int k = 0; k < 200000; ++k) {
    double v;
    switch (k % 4) {
      case 0:
        v = std::ldexp(double(rng() % 4096), -int(rng() % 12));
        break;  // dyadic
      case 1: {
        int dd = rng() % 6;
        v = (double(rng() % 100000) + 0.5) / std::pow(10.0, dd);  // near a rounding boundary
        break;
      }
      case 2:
        v = float(std::ldexp(double(rng()) / 4294967296.0 + 0.5, expo(rng) * 3));
        break;
      default:
        v = std::ldexp(double(rng()) / 4294967296.0 + 0.5, expo(rng) * 3);
    }
    if (rng() % 2) v = -v;
    int w = 1 + rng() % 14, d = rng() % std::min(w, 11);
    char buf[16];
    tk::edf(buf, w, d, v);
    std::string got(buf, w), want = fixedref(w, d, v);
    if (got != want && ++bad <= 10)
      ADD_FAILURE() << "F" << w << "." << d << " of " << testing::PrintToString(v) << ": got ["
                    << got << "] want [" << want << "]";
  }
  EXPECT_EQ(bad, 0);

  // Free-format reals: doubles over the whole range, floats, and near-ties of 9 digits.
  bad = 0;
  for (int k = 0; k < 200000; ++k) {
    double v;
    uint64_t b = (uint64_t(rng()) << 32) | rng();
    switch (k % 4) {
      case 0:
        std::memcpy(&v, &b, 8);
        break;
      case 1: {
        float f;
        uint32_t u = uint32_t(b);
        std::memcpy(&f, &u, 4);
        v = f;
        break;
      }
      case 2:
        v = double(100000000 + rng() % 900000000) + 0.5;
        break;  // ties at the ninth digit
      default:
        v = std::ldexp(double(rng() % 1000000000), -int(rng() % 40));
    }
    char buf[64];
    std::string got(buf, tk::freereal(buf, v)), want = freeref(v);
    if (got != want && ++bad <= 10)
      ADD_FAILURE() << "free-format " << testing::PrintToString(v) << ": got [" << got << "] want ["
                    << want << "]";
  }
  EXPECT_EQ(bad, 0);
}

// Reads every line of `text` under Aw.
std::vector<std::string> readall(std::string_view text, int w) {
  tk::In in(text);
  std::vector<std::string> got;
  std::string buf(w, '?');
  while (tk::geta(in, buf.data(), w)) {
    got.push_back(buf);
    std::fill(buf.begin(), buf.end(), '?');
  }
  EXPECT_FALSE(tk::geta(in, buf.data(), w)) << "end of input is reported again";
  return got;
}

std::string pad(std::string s, size_t w) {
  s.resize(w, ' ');
  return s;
}

TEST(records_test, line_reads) {
  const std::string l100 = std::string(50, 'x') + std::string(50, 'y');
  struct Case {
    std::string text;
    int w;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"short\n" + l100 + "\nnext\n", 80, {pad("short", 80), l100.substr(0, 80), pad("next", 80)}},
      {"a\r\nb\r\n", 10, {pad("a", 10), pad("b", 10)}},
      {"a\rb\n", 10, {pad("a\rb", 10)}},  // a lone carriage return is a character
      {"a\r\r\n", 10, {pad("a\r", 10)}},
      {"a\rb", 10, {pad("a\rb", 10)}},
      {"x\ny", 10, {pad("x", 10), pad("y", 10)}},  // a last line without a line break
      {"", 10, {}},
      {"\n", 10, {pad("", 10)}},
      {"a\n\n", 10, {pad("a", 10), pad("", 10)}},
      {"\tx \n", 10, {pad("\tx ", 10)}},
      {"abcdefghijklmnopqrstuvwxy\n", 20, {"abcdefghijklmnopqrst"}},
      {"\nxyz\n", 1, {" ", "x"}},
      {"\xe9\xff\x01\n", 4, {"\xe9\xff\x01 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(readall(c.text, c.w), c.want);
  }
}

TEST(records_test, lines_of_a_stream) {
  tk::In in(std::string_view("abcdefgh\r\nij\nlast"));
  std::string_view s;
  ASSERT_TRUE(in.line(s, 5));
  EXPECT_EQ(s, "abcde");
  ASSERT_TRUE(in.line(s));
  EXPECT_EQ(s, "ij");
  ASSERT_TRUE(in.line(s));
  EXPECT_EQ(s, "last");
  EXPECT_FALSE(in.line(s));
  EXPECT_FALSE(in.line(s));
  in.rewind();
  ASSERT_TRUE(in.line(s));
  EXPECT_EQ(s, "abcdefgh");
}

// A line far longer than any buffer, read from a file: only its start is kept and the
// next read starts on the following line.
TEST(records_test, very_long_line_from_a_file) {
  tk::test::Scratch sc;
  std::string big(300000, 'x');
  big[0] = 'S';
  sc.write("long.txt", big + "\r\ntail\n");
  int fd = ::open(sc.path("long.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  tk::In in;
  in.bind(fd, "long.txt");
  char buf[80];
  ASSERT_TRUE(tk::geta(in, buf, 80));
  EXPECT_EQ(std::string(buf, 80), big.substr(0, 80));
  ASSERT_TRUE(tk::geta(in, buf, 80));
  EXPECT_EQ(std::string(buf, 80), pad("tail", 80));
  EXPECT_FALSE(tk::geta(in, buf, 80));
  in.close();
}

// A file with carriage return and line feed line ends reads exactly like one with line
// feeds only, wherever the line ends fall against the reader's buffer.
TEST(records_test, crlf_file_reads_like_lf_file) {
  tk::test::Scratch sc;
  std::mt19937 rng(7);
  std::vector<std::string> lines;
  std::string lf, crlf;
  const std::string alphabet = "ab \t\r9\xe9";
  for (int i = 0; lf.size() < 3000000; ++i) {
    std::string l;
    int n = i % 301;
    for (int k = 0; k < n; ++k) l += alphabet[rng() % alphabet.size()];
    if (!l.empty() && l.back() == '\r') l.back() = 'z';  // else CR LF would end the LF file
    lines.push_back(l);
    lf += l + "\n";
    crlf += l + "\r\n";
  }
  sc.write("lf.txt", lf);
  sc.write("crlf.txt", crlf);
  for (const char* name : {"lf.txt", "crlf.txt"}) {
    SCOPED_TRACE(name);
    int fd = ::open(sc.path(name).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    tk::In in;
    in.bind(fd, name);
    std::string_view s;
    size_t k = 0, bad = 0;
    while (in.line(s, 400)) {
      if (k >= lines.size() || s != lines[k]) ++bad;
      ++k;
    }
    EXPECT_EQ(k, lines.size());
    EXPECT_EQ(bad, 0u);
    in.close();
  }
}

// Line ends that arrive in pieces (a carriage return at the end of one read, its line
// feed in the next) from a pipe.
TEST(records_test, line_end_split_across_reads) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::thread writer([fd = p[1]] {
    for (const char* piece : {"abc\r", "\ndef", "\r", "\ngh\r", "i\n", "last"}) {
      ssize_t n = ::write(fd, piece, std::strlen(piece));
      (void)n;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
  });
  tk::In in(p[0], "pipe");
  std::vector<std::string> got;
  std::string_view s;
  while (in.line(s)) got.emplace_back(s);
  writer.join();
  ::close(p[0]);
  EXPECT_EQ(got, (std::vector<std::string>{"abc", "def", "gh\ri", "last"}));
}

// F-field input. `want` is the decimal value; the result must be its nearest 32-bit real.
struct ReadCase {
  const char* field;
  int w, d;
  bool ok;
  const char* want;
};

const ReadCase reads[] = {
    // Typed answers under F8.4.
    {"0.6", 8, 4, true, "0.6"},
    {"6", 8, 4, true, "0.0006"},
    {"", 8, 4, true, "0"},
    {"0,6", 8, 4, true, "0"},
    {"abc", 8, 4, false, ""},
    {"74", 8, 4, true, "0.0074"},
    {"7400", 8, 4, true, "0.74"},
    {"0.74", 8, 4, true, "0.74"},
    // Blanks anywhere are ignored; an all-blank field is zero.
    {"        ", 8, 4, true, "0"},
    {" 0. 7 4 ", 8, 4, true, "0.74"},
    {"1 2", 8, 4, true, "0.0012"},
    {"- 5", 8, 4, true, "-0.0005"},
    // Signs, points, implied decimals.
    {"-0.5", 8, 4, true, "-0.5"},
    {"+0.5", 8, 4, true, "0.5"},
    {"-5", 8, 4, true, "-0.0005"},
    {".5", 8, 4, true, "0.5"},
    {"5.", 8, 4, true, "5"},
    {"-.5", 8, 4, true, "-0.5"},
    {"1234567", 8, 4, true, "123.4567"},
    {"12345678", 8, 4, true, "1234.5678"},
    {"99999999", 8, 4, true, "9999.9999"},
    {"123456789", 8, 4, true, "1234.5678"},  // only the first 8 characters count
    {"0.6abc", 3, 4, true, "0.6"},
    {"12", 6, 0, true, "12"},
    {"12", 6, 2, true, "0.12"},
    {"0.0001", 8, 4, true, "0.0001"},
    // Exponents.
    {"1.5E2", 8, 4, true, "150"},
    {"1.5e2", 8, 4, true, "150"},
    {"1.5D2", 8, 4, true, "150"},
    {"1.5d2", 8, 4, true, "150"},
    {"1.5E+2", 8, 4, true, "150"},
    {"1.5E-2", 8, 4, true, "0.015"},
    {"1.5+2", 8, 4, true, "150"},
    {"1.5-2", 8, 4, true, "0.015"},
    {"15E2", 8, 4, true, "0.15"},  // implied decimals, then the exponent
    {"15+2", 8, 4, true, "0.15"},
    {"1.5E3", 10, 4, true, "1500"},
    // A comma ends the field.
    {",5", 8, 4, true, "0"},
    {"1.5,abc", 8, 4, true, "1.5"},
    {"12,5", 10, 4, true, "0.0012"},
    // A sign or a point without a digit reads as zero, as does an exponent without one.
    {"+", 8, 4, true, "0"},
    {"-", 8, 4, true, "0"},
    {".", 8, 4, true, "0"},
    {"-.", 8, 4, true, "0"},
    {"E5", 8, 4, true, "0"},
    // Invalid fields.
    {"1E", 8, 4, false, ""},
    {"1.5E", 8, 4, false, ""},
    {"1.5E+", 8, 4, false, ""},
    {"1.5E-", 8, 4, false, ""},
    {"1.2.3", 8, 4, false, ""},
    {"12a", 8, 4, false, ""},
    {"--5", 8, 4, false, ""},
    {"+-5", 8, 4, false, ""},
    {"1.5E2.0", 8, 4, false, ""},
    {"1E2E3", 8, 4, false, ""},
    {"0x10", 8, 4, false, ""},
    {"\t5", 8, 4, false, ""},
    {"5\t", 8, 4, false, ""},
    // The nearest 32-bit real; beyond the range an infinity of the sign.
    {"0.1", 8, 4, true, "0.1"},
    {"16777217.", 10, 4, true, "16777216"},
    {"16777219.", 10, 4, true, "16777220"},
    {"1.0E99", 10, 4, true, "inf"},
    {"-1.0E99", 10, 4, true, "-inf"},
    {"1.0E+99", 10, 4, true, "inf"},
    {"1.E39", 10, 4, true, "inf"},
    {"3.4028235E38", 12, 4, true, "3.40282347e38"},
    {"3.4028236E38", 12, 4, true, "inf"},
    {"1.E-50", 10, 4, true, "0"},
    {"1.4E-45", 10, 4, true, "1.40129846e-45"},
    {"99999999999.", 20, 4, true, "99999999999"},
};

TEST(records_test, f_field_input) {
  for (const ReadCase& c : reads) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.field)) + " F" + std::to_string(c.w) + "." +
                 std::to_string(c.d));
    float v = 12345.0f;
    bool ok = tk::readf(c.field, c.w, c.d, v);
    ASSERT_EQ(ok, c.ok);
    if (ok) {
      EXPECT_EQ(v, std::strtof(c.want, nullptr));
    }
  }
}

// Random number texts read back: the nearest 32-bit real of the decimal value, with the
// implied decimals when the text holds no point.
TEST(records_test, f_field_input_is_nearest) {
  std::mt19937 rng(43);
  long bad = 0;
  auto check = [&bad](const std::string& text, int d, const std::string& decimal) {
    float v = -7, want = std::strtof(decimal.c_str(), nullptr);
    bool ok = tk::readf(text, int(text.size()), d, v);
    if ((!ok || v != want) && ++bad <= 10)
      ADD_FAILURE() << "[" << text << "] F" << text.size() << "." << d << ": ok " << ok << " got "
                    << v << " want " << want;
  };
  char buf[64];
  for (int k = 0; k < 100000; ++k) {
    // With a point: fixed and exponent forms of a random value.
    double x = std::ldexp(double(rng()) / 4294967296.0 + 0.5, int(rng() % 60) - 30);
    if (rng() % 2) x = -x;
    int p = 1 + rng() % 9;
    std::snprintf(buf, sizeof buf, k % 2 ? "%.*e" : "%.*f", p, x);
    check(buf, rng() % 5, buf);

    // Without a point: the last d digits are decimals, an exponent scales further.
    long long n = rng() % 1000000000;
    int d = rng() % 7;
    std::string digits = std::to_string(n);
    std::string decimal = digits + "e" + std::to_string(-d);
    if (k % 3 == 0) {
      int e = int(rng() % 21) - 10;
      check(digits + "E" + std::to_string(e), d, digits + "e" + std::to_string(e - d));
    } else {
      check(digits, d, decimal);
    }
  }
  EXPECT_EQ(bad, 0);
}

TEST(records_test, f_field_answers_from_the_console) {
  std::string out;
  tk::Out o(&out);
  tk::In in(std::string_view("0.6\n\nabc\n0.740000009\n6"));
  tk::Con con{in, o};
  float v = -1;
  EXPECT_TRUE(tk::conf(con, 8, 4, v));
  EXPECT_EQ(v, 0.6f);
  EXPECT_TRUE(tk::conf(con, 8, 4, v));  // an empty answer is zero
  EXPECT_EQ(v, 0.0f);
  EXPECT_FALSE(tk::conf(con, 8, 4, v));
  EXPECT_TRUE(tk::conf(con, 8, 4, v));
  EXPECT_EQ(v, 0.74f);
  EXPECT_TRUE(tk::conf(con, 8, 4, v));
  EXPECT_EQ(v, 0.0006f);
  EXPECT_THROW(tk::conf(con, 8, 4, v), tk::Fail);
  o.flush();
  EXPECT_EQ(out, "");
}

// The free-format integer answer: `next` is the console line read after it ("" at end).
struct IntCase {
  const char* text;
  enum { value, novalue, fail } r;
  int32_t want;
  const char* next;
};

TEST(records_test, free_format_integer_answer) {
  const IntCase cases[] = {
      {"12 abc\nnext\n", IntCase::value, 12, "next"},
      {"\n\n   \n\t\n7\nnext\n", IntCase::value, 7, "next"},
      {"  \t 42\n", IntCase::value, 42, nullptr},
      {"12,5\nnext\n", IntCase::value, 12, "next"},
      {"12/\nnext\n", IntCase::value, 12, "next"},
      {"12\t5\nnext\n", IntCase::value, 12, "next"},
      {"-5\n", IntCase::value, -5, nullptr},
      {"+5\n", IntCase::value, 5, nullptr},
      {"007\n", IntCase::value, 7, nullptr},
      {"-0\n", IntCase::value, 0, nullptr},
      {"00000000000000000001\n", IntCase::value, 1, nullptr},
      {"2147483647\n", IntCase::value, 2147483647, nullptr},
      {"-2147483648\n", IntCase::value, std::numeric_limits<int32_t>::min(), nullptr},
      {"42", IntCase::value, 42, nullptr},
      {"12\r\nnext\r\n", IntCase::value, 12, "next"},
      {",\nnext\n", IntCase::novalue, 99, "next"},
      {"/\nnext\n", IntCase::novalue, 99, "next"},
      {"  ,5\nnext\n", IntCase::novalue, 99, "next"},
      {"12.5\n", IntCase::fail, 99, nullptr},
      {"12e3\n", IntCase::fail, 99, nullptr},
      {"12a\n", IntCase::fail, 99, nullptr},
      {"-\n", IntCase::fail, 99, nullptr},
      {"+ 5\n", IntCase::fail, 99, nullptr},
      {"2147483648\n", IntCase::fail, 99, nullptr},
      {"-2147483649\n", IntCase::fail, 99, nullptr},
      {"99999999999999999999\n", IntCase::fail, 99, nullptr},
      {"", IntCase::fail, 99, nullptr},
      {"\n\n  \n", IntCase::fail, 99, nullptr},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    std::string out;
    tk::Out o(&out);
    tk::In in{std::string_view(c.text)};
    tk::Con con{in, o};
    int32_t v = 99;
    if (c.r == IntCase::fail) {
      try {
        tk::coni(con, v);
        ADD_FAILURE() << "no failure";
      } catch (const tk::Fail& e) {
        // The cause goes into a one-line report.
        std::string what = e.what();
        EXPECT_FALSE(what.empty());
        EXPECT_EQ(what.find('\n'), std::string::npos);
      }
      continue;
    }
    EXPECT_EQ(tk::coni(con, v), c.r == IntCase::value);
    EXPECT_EQ(v, c.want);
    if (c.next) {
      EXPECT_EQ(con.line(), c.next);
    }
    EXPECT_THROW(con.line(), tk::Fail);
  }
}

TEST(records_test, console_text_reads) {
  std::string out;
  tk::Out o(&out);
  tk::In in(std::string_view("abc\nabcdefghijklmnopqrstuvwxy\n\nxyz\n"));
  tk::Con con{in, o};
  char name[21] = {};
  tk::cona(con, name, 20);
  EXPECT_EQ(std::string(name, 20), pad("abc", 20));
  tk::cona(con, name, 20);
  EXPECT_EQ(std::string(name, 20), "abcdefghijklmnopqrst");
  char one = '?';
  tk::cona(con, &one, 1);
  EXPECT_EQ(one, ' ');
  tk::cona(con, &one, 1);
  EXPECT_EQ(one, 'x');
  EXPECT_THROW(tk::cona(con, name, 20), tk::Fail);
}

// A prompt written without a line end is shown before every kind of console read.
TEST(records_test, console_output_is_flushed_before_a_read) {
  using Read = void (*)(tk::Con&);
  const std::pair<const char*, Read> readers[] = {
      {"line", [](tk::Con& c) { c.line(); }},
      {"cona",
       [](tk::Con& c) {
         char b[20];
         tk::cona(c, b, 20);
       }},
      {"conf",
       [](tk::Con& c) {
         float v;
         tk::conf(c, 8, 4, v);
       }},
      {"coni",
       [](tk::Con& c) {
         int32_t v;
         tk::coni(c, v);
       }},
  };
  for (auto [what, read] : readers) {
    SCOPED_TRACE(what);
    for (const char* text : {"5\n", ""}) {
      std::string out;
      tk::Out o(&out);
      tk::In in{std::string_view(text)};
      tk::Con con{in, o};
      o.put(" Type a number ");
      try {
        read(con);
      } catch (const tk::Fail&) {
        EXPECT_EQ(*text, '\0') << "only the end of input fails";
      }
      EXPECT_EQ(out, " Type a number ");
    }
  }
}

}  // namespace
