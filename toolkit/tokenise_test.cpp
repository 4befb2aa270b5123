// The line tokeniser and the conversion of number words.
#include "toolkit/tokenise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string pad(std::string s, size_t w) {
  s.resize(w, ' ');
  return s;
}

// The words of one line read after a line that set P1, P2, P3: what getd reports and
// the three words afterwards ("P1", "P2", "P3" when they were left as they were).
struct LineCase {
  std::string line;
  tk::Got got;
  const char* w1;
  const char* w2;
  const char* w3;
};

TEST(tokenise_test, getd_words_of_a_line) {
  auto blanks = [](int n) { return std::string(n, ' '); };
  const LineCase cases[] = {
      {"S1 412345 287654 extra", tk::Got::words, "S1", "412345", "287654"},
      {"   S1    412345     287654   ", tk::Got::words, "S1", "412345", "287654"},
      {"A B", tk::Got::words, "A", "B", ""},
      {"A B   ", tk::Got::words, "A", "B", ""},
      {"", tk::Got::none, "P1", "P2", "P3"},
      {"      ", tk::Got::none, "P1", "P2", "P3"},
      {"single", tk::Got::none, "P1", "P2", "P3"},
      {"   single   ", tk::Got::none, "P1", "P2", "P3"},
      {"a\tb\tc", tk::Got::none, "P1", "P2", "P3"},  // tabs do not separate
      {"a\tb c d", tk::Got::words, "a\tb", "c", "d"},
      {"a,b c,d e", tk::Got::words, "a,b", "c,d", "e"},
      {"ABCDEFGHIJKLMNO x y", tk::Got::words, "ABCDEFGHIJ", "x", "y"},
      {"x ABCDEFGHIJKLMNO y", tk::Got::words, "x", "ABCDEFGHIJ", "y"},
      {"S1 S2 1234567.89", tk::Got::words, "S1", "S2", "1234567.8"},
      {"S1 S2 123456789", tk::Got::words, "S1", "S2", "123456789"},
      {"S1 S2 12345", tk::Got::words, "S1", "S2", "12345"},
      {"\xe9t\xe9 \xff x", tk::Got::words, "\xe9t\xe9", "\xff", "x"},
      // Column 80 is the last one read.
      {std::string(80, 'a'), tk::Got::none, "P1", "P2", "P3"},
      {"a" + blanks(69) + "bbbbbbbbbb", tk::Got::none, "P1", "P2", "P3"},  // ends in 80
      {"a" + blanks(69) + "bbbbbbbbbb cc", tk::Got::none, "P1", "P2", "P3"},
      {"a" + blanks(68) + "bbbbbbbbbb", tk::Got::words, "a", "bbbbbbbbbb", ""},   // ends in 79
      {"a b" + blanks(68) + "ccccccccc", tk::Got::words, "a", "b", "ccccccccc"},  // ends in 80
      {"a b" + blanks(72) + "cccccccccccc", tk::Got::words, "a", "b", "ccccc"},   // cut at 80
      {"a" + blanks(79) + "b c", tk::Got::none, "P1", "P2", "P3"},  // beyond column 80
      {blanks(85) + "x y z", tk::Got::none, "P1", "P2", "P3"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    tk::In in(std::string_view("P1 P2 P3\n" + c.line + "\n"));
    tk::Word w1 = tk::blankword(), w2 = tk::blankword(), w3 = tk::blankword();
    char line[80];
    ASSERT_EQ(tk::getd(in, w1, w2, w3, line), tk::Got::words);
    EXPECT_EQ(tk::getd(in, w1, w2, w3, line), c.got);
    EXPECT_EQ(std::string(line, 80), pad(c.line.substr(0, 80), 80));
    EXPECT_EQ(w1.view(), pad(c.w1, 10));
    EXPECT_EQ(w2.view(), pad(c.w2, 10));
    EXPECT_EQ(w3.view(), pad(c.w3, 10));
    EXPECT_EQ(tk::getd(in, w1, w2, w3, line), tk::Got::end);
  }
}

// Reads a whole text with getd and lists what each call gave.
std::vector<std::string> scan(tk::In& in, int calls) {
  std::vector<std::string> got;
  tk::Word w1 = tk::word("-"), w2 = tk::word("-"), w3 = tk::word("-");
  for (int k = 0; k < calls; ++k) {
    tk::Got g = tk::getd(in, w1, w2, w3);
    std::string what = g == tk::Got::end ? "end" : g == tk::Got::none ? "none" : "words";
    got.push_back(what + ":" + std::string(w1.view()) + "|" + std::string(w2.view()) + "|" +
                  std::string(w3.view()));
  }
  return got;
}

std::string got(const char* what, const char* a, const char* b, const char* c) {
  return std::string(what) + ":" + pad(a, 10) + "|" + pad(b, 10) + "|" + pad(c, 10);
}

TEST(tokenise_test, getd_through_a_file) {
  // The last line has no line break: its words come with the flag clear, then the end is
  // reported on every further call.
  const std::vector<std::string> want = {
      got("words", "a", "b", "c"), got("none", "a", "b", "c"), got("words", "d", "e", ""),
      got("words", "f", "g", "h"), got("end", "f", "g", "h"),  got("end", "f", "g", "h"),
      got("end", "f", "g", "h"),
  };
  for (const char* text :
       {"a b c\n\nd e\nf g h", "a b c\r\n\r\nd e\r\nf g h", "a b c\r\n\nd e\r\nf g h"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    tk::In in{std::string_view(text)};
    EXPECT_EQ(scan(in, 7), want);
    in.rewind();  // read again from the start
    EXPECT_EQ(scan(in, 1), std::vector<std::string>{got("words", "a", "b", "c")});
  }

  tk::In empty{std::string_view("")};
  EXPECT_EQ(scan(empty, 2),
            (std::vector<std::string>{got("end", "-", "-", "-"), got("end", "-", "-", "-")}));
  tk::In blankline{std::string_view("\n")};
  EXPECT_EQ(scan(blankline, 2),
            (std::vector<std::string>{got("none", "-", "-", "-"), got("end", "-", "-", "-")}));
  // A lone carriage return belongs to its token.
  tk::In cr{std::string_view("a b\rc d\n")};
  EXPECT_EQ(scan(cr, 1), std::vector<std::string>{got("words", "a", "b\rc", "d")});
}

TEST(tokenise_test, getd_after_a_very_long_line) {
  std::string text = "p q r " + std::string(100000, 'z') + "\ns t u\n";
  tk::In in{std::string_view(text)};
  EXPECT_EQ(scan(in, 3),
            (std::vector<std::string>{got("words", "p", "q", "r"), got("words", "s", "t", "u"),
                                      got("end", "s", "t", "u")}));
}

// The tokeniser's steps written out: the words of one line, or false when it sets none.
bool refwords(const std::string& raw, std::string& w1, std::string& w2, std::string& w3) {
  const std::string l = pad(raw.substr(0, 80), 80);
  auto nonblank = [&l](size_t from) { return l.find_first_not_of(' ', from); };
  auto blank = [&l](size_t from) { return l.find(' ', from); };
  size_t s1 = nonblank(0);
  if (s1 == std::string::npos) return false;
  size_t e1 = blank(s1);
  if (e1 == std::string::npos) return false;
  size_t s2 = nonblank(e1);
  if (s2 == std::string::npos) return false;
  size_t e2 = blank(s2);
  if (e2 == std::string::npos) return false;
  size_t s3 = nonblank(e2);
  std::string t3;
  if (s3 != std::string::npos) {
    size_t e3 = blank(s3);
    t3 = l.substr(s3, (e3 == std::string::npos ? 80 : e3) - s3);
  }
  w1 = pad(l.substr(s1, std::min<size_t>(e1 - s1, 10)), 10);
  w2 = pad(l.substr(s2, std::min<size_t>(e2 - s2, 10)), 10);
  w3 = pad(t3.substr(0, 9), 10);
  return true;
}

// Random lines (short and long tokens, runs of blanks, tabs, lines past column 80) read
// through one stream, against the steps written out.
TEST(tokenise_test, getd_matches_the_steps) {
  std::mt19937 rng(13);
  std::vector<std::string> lines;
  std::string text;
  for (int k = 0; k < 20000; ++k) {
    std::string l;
    int tokens = rng() % 6;
    for (int t = 0; t < tokens; ++t) {
      l += std::string(rng() % 4 == 0 ? rng() % 40 : rng() % 3, ' ');
      int len = rng() % 5 == 0 ? 8 + rng() % 20 : 1 + rng() % 4;
      for (int c = 0; c < len; ++c) l += "ab1.\t\xe9"[rng() % 6];
    }
    if (rng() % 3 == 0) l += std::string(rng() % 5, ' ');
    lines.push_back(l);
    text += l + (k % 7 == 0 ? "\r\n" : "\n");
  }
  tk::In in{std::string_view(text)};
  tk::Word w1 = tk::word("x"), w2 = tk::word("y"), w3 = tk::word("z");
  std::string r1(w1.view()), r2(w2.view()), r3(w3.view());
  int bad = 0;
  for (const std::string& l : lines) {
    bool sets = refwords(l, r1, r2, r3);
    char line[80];
    tk::Got g = tk::getd(in, w1, w2, w3, line);
    bool same = g == (sets ? tk::Got::words : tk::Got::none) && w1.view() == r1 &&
                w2.view() == r2 && w3.view() == r3 &&
                std::string(line, 80) == pad(l.substr(0, 80), 80);
    if (!same && ++bad <= 10) ADD_FAILURE() << "line " << testing::PrintToString(l);
  }
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(tk::getd(in, w1, w2, w3), tk::Got::end);
}

// Number words. `want` is the decimal value whose nearest 32-bit real getnum must give.
struct NumCase {
  const char* word;
  const char* want;
};

TEST(tokenise_test, getnum) {
  const NumCase cases[] = {
      // The common cases.
      {"123", "123"},
      {"-5", "-5"},
      {"2.5", "2.5"},
      {"1.5E3", "1500"},
      {"", "0"},
      {"abc", "0"},
      {"1E3", "0"},                  // the added point follows the exponent
      {"12,5", "0.0012"},            // the comma ends the number before the added point
      {"1234567890", "1234567890"},  // the point is an eleventh character
      {"+7", "7"},
      // Signs and points without digits, an exponent without a digit before it.
      {"+", "0"},
      {"-", "0"},
      {".", "0"},
      {"-.", "0"},
      {"E5", "0"},
      // More number words.
      {"0", "0"},
      {"-0", "0"},
      {"0.0074", "0.0074"},
      {"412345", "412345"},
      {"287654", "287654"},
      {"1.5e-3", "0.0015"},
      {"1.5D2", "150"},
      {"1.e5", "100000"},
      {"1e5", "0"},
      {"12345.6789", "12345.6789"},
      {"1234567.8", "1234567.8"},
      {"9999999999", "9999999999"},
      {"16777217", "16777216"},
      {"-999999999", "-999999999"},
      {"123456789,", "12345.6789"},  // the comma keeps the added point out: 4 decimals
      {"1.0E99", "inf"},
      {"-1.0E99", "-inf"},
      {"0x1A", "0"},
      {"1.2.3", "0"},
      {"12abc", "0"},
      {"\t5", "0"},
  };
  for (const NumCase& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(tk::getnum(tk::word(c.word)), std::strtof(c.want, nullptr));
  }
}

// The words getd makes are the words getnum reads.
TEST(tokenise_test, getd_then_getnum) {
  tk::In in{std::string_view("S1 412345.5 -287654 extra\nS2 1.5E3 1234567.89\n")};
  tk::Word a, b, c;
  ASSERT_EQ(tk::getd(in, a, b, c), tk::Got::words);
  EXPECT_EQ(tk::getnum(b), 412345.5f);
  EXPECT_EQ(tk::getnum(c), -287654.0f);
  ASSERT_EQ(tk::getd(in, a, b, c), tk::Got::words);
  EXPECT_EQ(tk::getnum(b), 1500.0f);
  EXPECT_EQ(tk::getnum(c), 1234567.8f);  // the third word keeps 9 characters
}

}  // namespace
