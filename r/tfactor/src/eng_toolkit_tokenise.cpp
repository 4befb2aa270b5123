/*
 * Splits 80-column lines into three blank-separated words and reads a word as a number. getd pads
 * a short line with blanks, so the column positions are always valid.
 */
#include "toolkit/tokenise.h"

namespace tk {

Got getd(In& in, Word& w1, Word& w2, Word& w3, char* line) {
  char l[80];
  std::memset(l, ' ', 80);
  std::string_view s;
  bool got = in.line(s, 80);
  if (got && !s.empty()) std::memcpy(l, s.data(), s.size());
  if (line) std::memcpy(line, l, 80);
  if (!got) return Got::end;
  int i = 0;
  auto skipblank = [&] {
    while (i < 80 && l[i] == ' ') ++i;
  };
  auto skipword = [&] {
    while (i < 80 && l[i] != ' ') ++i;
  };
  skipblank();
  int s1 = i;
  if (s1 == 80) return Got::none;
  skipword();
  int e1 = i;
  // A first or second word that runs to column 80 leaves no room for the next, and the line sets
  // no words. A missing third word is accepted and comes out blank.
  if (e1 == 80) return Got::none;
  skipblank();
  int s2 = i;
  if (s2 == 80) return Got::none;
  skipword();
  int e2 = i;
  if (e2 == 80) return Got::none;
  skipblank();
  int s3 = i;
  skipword();
  int e3 = i;
  auto take = [&](Word& w, int b, int e, int most) {
    std::memset(w.c, ' ', 10);
    std::memcpy(w.c, l + b, e - b < most ? e - b : most);
  };
  take(w1, s1, e1, 10);
  take(w2, s2, e2, 10);
  // The third word keeps 9 characters, so its tenth is always blank.
  take(w3, s3, e3, 9);
  return Got::words;
}

float getnum(const Word& w) {
  char f[11];
  std::memcpy(f, w.c, 10);
  int k = 0;
  while (k < 10 && f[k] != ' ') ++k;
  bool point = std::memchr(f, '.', k) != nullptr;
  size_t len = 10;
  if (!point) {
    // The point keeps the 4 implied decimals of readf from scaling the value: 12 is read as 12.
    // and not as 0.0012.
    f[k] = '.';  // a word without a point is a whole number
    if (k == 10) len = 11;
  }
  float v = 0;
  if (!readf(std::string_view(f, len), int(len), 4, v)) return 0.0f;
  return v;
}

}  // namespace tk
