// The readers for line, real and integer fields, from a stream or from the console.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "toolkit/records.h"

namespace tk {

// ---------------------------------------------------------------------------------------
// Reads

namespace {
// Fills the w characters of dst with the line, blank-padded (the line is at most w long).
void pad(char* dst, int w, std::string_view s) {
  std::memset(dst, ' ', w);
  if (!s.empty()) std::memcpy(dst, s.data(), s.size());
}
}  // namespace

bool geta(In& in, char* dst, int w) {
  std::string_view s;
  if (!in.line(s, size_t(w))) return false;
  pad(dst, w, s);
  return true;
}

bool readf(std::string_view field, int w, int d, float& v) {
  if (field.size() > size_t(w)) field = field.substr(0, w);
  char sign = 0;
  std::string mant;  // digits of the mantissa
  int frac = -1;     // digits after the point (-1: no point)
  bool hasexp = false, expdig = false;
  char esign = '+';
  long exp = 0;
  enum { Sign, Mant, ExpStart, ExpDig } st = Sign;
  for (char c : field) {
    if (c == ' ') continue;
    if (c == ',') break;
    bool digit = c >= '0' && c <= '9';
    switch (st) {
      case Sign:
        if (c == '+' || c == '-') {
          sign = c, st = Mant;
          continue;
        }
        st = Mant;
        [[fallthrough]];
      case Mant:
        if (digit) {
          mant += c;
          if (frac >= 0) ++frac;
        } else if (c == '.' && frac < 0) {
          frac = 0;
        } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
          hasexp = true, st = ExpStart;
        } else if ((c == '+' || c == '-') && (!mant.empty() || frac >= 0)) {
          hasexp = true, esign = c, st = ExpDig;
        } else {
          return false;
        }
        break;
      case ExpStart:
        if (c == '+' || c == '-') {
          esign = c, st = ExpDig;
          break;
        }
        st = ExpDig;
        [[fallthrough]];
      case ExpDig:
        if (!digit) return false;
        expdig = true;
        if (exp < 100000000) exp = exp * 10 + (c - '0');
        break;
    }
  }
  if (hasexp && !expdig) return false;
  long e = (esign == '-' ? -exp : exp) - (frac < 0 ? d : frac);
  // Leading zeros carry no value; every other digit goes to the conversion, which rounds
  // the whole decimal value once. No digit, or only zeros, is a zero of the field's sign.
  size_t z = mant.find_first_not_of('0');
  if (z == std::string::npos) {
    v = sign == '-' ? -0.0f : 0.0f;
    return true;
  }
#if defined(__cpp_lib_to_chars)
  // The usual field without a string or printf: from_chars rounds as strtof does; a value
  // beyond the floats (an infinity, or a zero from nonzero digits) is left to strtof.
  if (char buf[64]; mant.size() - z + 24 <= sizeof buf) {
    char* p = buf;
    if (sign == '-') *p++ = '-';
    std::memcpy(p, mant.data() + z, mant.size() - z);
    p += mant.size() - z;
    *p++ = 'e';
    p = std::to_chars(p, buf + sizeof buf - 1, e).ptr;
    float x;
    const auto r = std::from_chars(buf, p, x);
    if (r.ec == std::errc() && r.ptr == p) {
      v = x;
      return true;
    }
    *p = 0;
    v = std::strtof(buf, nullptr);
    return true;
  }
#endif
  char ex[24];
  int en = std::snprintf(ex, sizeof ex, "e%ld", e);
  std::string num;
  num.reserve(mant.size() - z + 2 + size_t(en));
  if (sign == '-') num += '-';
  num.append(mant, z, std::string::npos);
  num.append(ex, size_t(en));
  v = std::strtof(num.c_str(), nullptr);
  return true;
}

void cona(Con& con, char* dst, int w) { pad(dst, w, con.line(size_t(w))); }

bool conf(Con& con, int w, int d, float& v) {
  std::string_view s = con.line(size_t(w));
  return readf(s, w, d, v);
}

bool coni(Con& con, int32_t& v) {
  for (;;) {
    std::string_view s = con.line(1 << 16);
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i == s.size()) continue;  // keep waiting for a value
    if (s[i] == ',' || s[i] == '/') return false;
    size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != ',' && s[i] != '/') ++i;
    std::string_view t = s.substr(b, i - b);
    std::string_view digits = t;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    bool ok = !digits.empty();
    for (char c : digits) ok = ok && c >= '0' && c <= '9';
    long long x = 0;
    if (ok) {
      for (char c : digits) {
        x = x * 10 + (c - '0');
        if (x > 2147483648LL) break;
      }
      if (t[0] == '-') x = -x;
      ok = x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max();
    }
    if (!ok) throw Fail("the answer is not a whole number: " + std::string(t));
    v = int32_t(x);
    return true;
  }
}

}  // namespace tk
