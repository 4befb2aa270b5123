// getnum on arbitrary 10-byte words (a shorter input is padded with blanks). It never
// fails and never gives a value that is not a number; it agrees with the model: the
// characters up to the first blank, a point added at that blank (as an eleventh character
// for a full word) when they hold none, read under F10.4, 0 when that read fails. A word of
// digits, optionally signed, followed by blanks gives the whole number as the nearest float.
#include <cstring>

#include "fuzz/fuzz.h"
#include "toolkit/tokenise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tk::Word w;
  std::memset(w.c, ' ', 10);
  std::memcpy(w.c, data, size < 10 ? size : 10);
  std::string word(w.c, 10);

  float v = tk::getnum(w);
  NEED(!std::isnan(v), "getnum(%s) is not a number", fz::shown(word).c_str());

  std::string field = word;
  size_t k = field.find(' ');
  if (k == std::string::npos) k = 10;
  if (field.substr(0, k).find('.') == std::string::npos) {
    if (k == 10)
      field += '.';
    else
      field[k] = '.';
  }
  float e = 0;
  if (!fz::readf(field, int(field.size()), 4, e)) e = 0;
  NEED(v == e, "getnum(%s) = %.9g, expected %.9g", fz::shown(word).c_str(), double(v), double(e));

  // Whole numbers: [sign] digits, then blanks only.
  size_t b = word[0] == '+' || word[0] == '-' ? 1 : 0;
  size_t j = b;
  while (j < 10 && word[j] >= '0' && word[j] <= '9') ++j;
  if (j > b && word.find_first_not_of(' ', j) == std::string::npos) {
    int64_t n = 0;
    for (size_t q = b; q < j; ++q) n = n * 10 + (word[q] - '0');
    if (word[0] == '-') n = -n;
    // Exact when representable, else the nearest float: the double is exact, one rounding.
    float whole = float(double(n));
    NEED(v == whole, "getnum(%s) = %.9g, not the whole number %lld", fz::shown(word).c_str(),
         double(v), static_cast<long long>(n));
  }
  return 0;
}
