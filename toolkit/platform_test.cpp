// The platform layer's reading of reals: one table of texts that both of its forms (the C++
// library's std::from_chars, or the fallback on the C library where that has none) must read
// alike, so that a build with either library takes the same inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "toolkit/platform.h"

namespace {

TEST(platform_test, reals_read_as_from_chars_reads_them) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    size_t used;      // characters read
    std::errc ec;
    double value;     // when read (not a number: any NaN)
  };
  const Case cases[] = {
      {"0", 1, std::errc(), 0},
      {"-0", 2, std::errc(), -0.0},
      {"12.5", 4, std::errc(), 12.5},
      {".5", 2, std::errc(), 0.5},
      {"5.", 2, std::errc(), 5},
      {"1.5e+3x", 6, std::errc(), 1500},
      {"2E-2", 4, std::errc(), 0.02},
      {"1e", 1, std::errc(), 1},          // an exponent without digits is not read
      {"1e+", 1, std::errc(), 1},
      {"0x10", 1, std::errc(), 0},        // no hexadecimal
      {"7,5", 1, std::errc(), 7},
      {"inf", 3, std::errc(), inf},
      {"-Infinity", 9, std::errc(), -inf},
      {"INFx", 3, std::errc(), inf},
      {"nan", 3, std::errc(), NAN},
      {"NaN(abc_1)", 10, std::errc(), NAN},
      {"nan(", 3, std::errc(), NAN},
      {"0.1000000000000000055511151231257827", 36, std::errc(), 0.1},
      {"1e400", 5, std::errc::result_out_of_range, 0},
      {"-1e400", 6, std::errc::result_out_of_range, 0},
      {"1e-400", 6, std::errc::result_out_of_range, 0},
      {"", 0, std::errc::invalid_argument, 0},
      {"+1", 0, std::errc::invalid_argument, 0},  // no plus sign
      {" 1", 0, std::errc::invalid_argument, 0},  // no leading blank
      {".", 0, std::errc::invalid_argument, 0},
      {"-", 0, std::errc::invalid_argument, 0},
      {"e5", 0, std::errc::invalid_argument, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string t = c.text;
    double v = 99;
    auto r = tk::fromchars(t.data(), t.data() + t.size(), v);
    EXPECT_EQ(size_t(r.ptr - t.data()), c.used);
    EXPECT_EQ(r.ec, c.ec);
    if (c.ec != std::errc()) {
      EXPECT_EQ(v, 99);  // left as it was
    } else if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(v));
    } else {
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(std::signbit(v), std::signbit(c.value));
    }
  }
  // A float is rounded once, from the text: not through a double.
  float f = 0;
  const std::string t = "1.00000005960464477539062500001";  // just above a float tie
  auto r = tk::fromchars(t.data(), t.data() + t.size(), f);
  EXPECT_EQ(r.ec, std::errc());
  EXPECT_EQ(f, 1.00000012f);
  const std::string big = "1e39";
  EXPECT_EQ(tk::fromchars(big.data(), big.data() + big.size(), f).ec, std::errc::result_out_of_range);
}

}  // namespace
