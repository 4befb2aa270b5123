/*
 * Formats values into a string through an Out, with a layout or without one, and trims blanks and
 * line breaks from both ends. The flush comes before s is read, so that buffered text is not lost.
 */
#include "toolkit/error.h"

namespace tk {

namespace {
std::string trimmed(std::string s) {
  size_t b = s.find_first_not_of(" \r\n"), e = s.find_last_not_of(" \r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}
}  // namespace

std::string message(const Layout& l, std::initializer_list<Val> v) {
  std::string s;
  {
    Out o(&s);
    put(o, l, v);
    o.flush();
  }
  return trimmed(s);
}

std::string message(std::initializer_list<Val> v) {
  std::string s;
  {
    Out o(&s);
    putf(o, v);
    o.flush();
  }
  return trimmed(s);
}

}  // namespace tk
