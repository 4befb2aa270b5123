// The parts of the platform layer that depend on the C++ library, not on the system.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "toolkit/platform.h"

namespace tk {

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L

std::from_chars_result fromchars(const char* b, const char* e, float& v) {
  return std::from_chars(b, e, v);
}
std::from_chars_result fromchars(const char* b, const char* e, double& v) {
  return std::from_chars(b, e, v);
}

#else

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
// Whether [p, e) starts with the lower-case word w, in any case.
bool word(const char* p, const char* e, const char* w) {
  for (; *w; ++p, ++w)
    if (p == e || lower(*p) != *w) return false;
  return true;
}

// The end of the longest prefix of [b, e) that std::from_chars reads as a real, or b.
const char* realend(const char* b, const char* e) {
  const char* p = b;
  if (p != e && *p == '-') ++p;
  if (word(p, e, "infinity")) return p + 8;
  if (word(p, e, "inf")) return p + 3;
  if (word(p, e, "nan")) {
    const char* q = p + 3;
    if (q != e && *q == '(') {
      const char* r = q + 1;
      while (r != e && (digit(*r) || (lower(*r) >= 'a' && lower(*r) <= 'z') || *r == '_')) ++r;
      if (r != e && *r == ')') return r + 1;
    }
    return q;
  }
  const char* d = p;
  while (p != e && digit(*p)) ++p;
  bool any = p != d;
  if (p != e && *p == '.') {
    const char* f = ++p;
    while (p != e && digit(*p)) ++p;
    any = any || p != f;
  }
  if (!any) return b;
  if (p != e && lower(*p) == 'e') {
    const char* q = p + 1;
    if (q != e && (*q == '+' || *q == '-')) ++q;
    const char* x = q;
    while (q != e && digit(*q)) ++q;
    if (q != x) p = q;
  }
  return p;
}

template <class T, class Conv>
std::from_chars_result convert(const char* b, const char* e, T& v, Conv conv) {
  const char* end = realend(b, e);
  if (end == b) return {b, std::errc::invalid_argument};
  const std::string text(b, end);
  errno = 0;
  const T x = conv(text.c_str());
  // Out of range: an overflow to infinity, or a value that underflows to zero.
  if (errno == ERANGE && (x == 0 || x > 1 || x < -1)) return {end, std::errc::result_out_of_range};
  v = x;
  return {end, std::errc()};
}

}  // namespace

std::from_chars_result fromchars(const char* b, const char* e, float& v) {
  return convert(b, e, v, [](const char* s) { return std::strtof(s, nullptr); });
}
std::from_chars_result fromchars(const char* b, const char* e, double& v) {
  return convert(b, e, v, [](const char* s) { return std::strtod(s, nullptr); });
}

#endif

}  // namespace tk
