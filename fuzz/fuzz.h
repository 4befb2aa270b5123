// Shared pieces of the fuzz targets: the property check that stops the run, and plain
// reference models of the reading and rendering rules that the toolkit's routines are
// compared against. The models favour being obviously right over being fast.
#pragma once

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fz {

// Reports a broken property with its details and aborts, which the fuzzer records as a
// finding together with the input that caused it.
[[noreturn]] inline void broken(const char* cond, const char* file, int line, const char* fmt,
                                ...) {
  std::fprintf(stderr, "\n*** property broken: %s (%s:%d)\n    ", cond, file, line);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
  std::abort();
}

// A text shown with its unprintable bytes escaped, for the reports; a long one is cut.
inline std::string shown(std::string_view s) {
  std::string r = "\"";
  bool cut = s.size() > 100;
  if (cut) s = s.substr(0, 100);
  for (unsigned char c : s) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      r += char(c);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      r += b;
    }
  }
  return r + (cut ? "\"..." : "\"");
}

// The lines of a text: a line ends at a line feed, a carriage return just before the line
// feed belongs to the line end, and a last line without a line feed is still a line.
inline std::vector<std::string_view> lines(std::string_view t) {
  std::vector<std::string_view> r;
  size_t b = 0;
  while (b < t.size()) {
    size_t e = t.find('\n', b);
    if (e == std::string_view::npos) {
      r.push_back(t.substr(b));
      break;
    }
    size_t n = e - b;
    if (n > 0 && t[e - 1] == '\r') --n;
    r.push_back(t.substr(b, n));
    b = e + 1;
  }
  return r;
}

// Fw.d input, written from the rules: blanks ignored, a comma ends the field, then
// [sign] digits [. digits] [exponent], the exponent being a letter E, D, e or d with an
// optionally signed integer, or a sign with an integer. No mantissa digit reads as zero;
// without a point the last d digits are decimals. The value is the nearest float.
inline bool readf(std::string_view field, int w, int d, float& v) {
  if (field.size() > size_t(w)) field = field.substr(0, size_t(w));
  std::string s;
  for (char c : field) {
    if (c == ',') break;
    if (c != ' ') s += c;
  }
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  std::string digits;
  bool point = false;
  long frac = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') digits += s[i++];
  if (i < s.size() && s[i] == '.') {
    point = true, ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') digits += s[i++], ++frac;
  }
  long ex = 0;
  if (i < s.size()) {
    char c = s[i];
    bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
    if (!letter && c != '+' && c != '-') return false;
    // A sign exponent needs something before it: a lone leading sign is the number's sign.
    if (!letter && digits.empty() && !point) return false;
    bool eneg = false;
    if (letter) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      if (ex < 10000000) ex = ex * 10 + (s[i] - '0');
    }
    if (eneg) ex = -ex;
  }
  if (digits.find_first_not_of('0') == std::string::npos) {
    v = neg ? -0.0f : 0.0f;
    return true;
  }
  long scale = ex - (point ? frac : d);
  std::string num = (neg ? "-" : "") + digits + "e" + std::to_string(scale);
  v = std::strtof(num.c_str(), nullptr);
  return true;
}

// The decimal text of |x| rounded to d decimals, by the C library's exact conversion.
inline std::string fixed(double x, int d) {
  std::vector<char> b(size_t(d) + 400);
  int n = std::snprintf(b.data(), b.size(), "%.*f", d, std::fabs(x));
  return std::string(b.data(), size_t(n));
}

// Fw.d output, written from the rules.
inline std::string edf(int w, int d, double x) {
  auto rjust = [&](std::string t) {
    return int(t.size()) > w ? std::string(size_t(w), '*') : std::string(w - t.size(), ' ') + t;
  };
  if (std::isnan(x)) return rjust("NaN");
  if (std::isinf(x)) {
    if (x > 0) return rjust(w >= 8 ? "Infinity" : "Inf");
    return rjust(w >= 9 ? "-Infinity" : "-Inf");
  }
  std::string t = fixed(x, d);
  if (d == 0) t += '.';
  if (x < 0 && t.find_first_of("123456789") != std::string::npos) t = "-" + t;
  if (int(t.size()) == w + 1) {
    size_t z = t[0] == '-' ? 1 : 0;
    if (t.compare(z, 2, "0.") == 0) t.erase(z, 1);
  }
  return rjust(t);
}

// The smaller and the larger distance from a finite float to its neighbours.
inline void gaps(float v, double& lo, double& hi) {
  float a = std::fabs(v);
  float up = std::nextafter(a, INFINITY);
  float dn = std::nextafter(a, 0.0f);
  double gu = std::isinf(up) ? double(a) - double(dn) : double(up) - double(a);
  double gd = a == 0 ? gu : double(a) - double(dn);
  lo = gu < gd ? gu : gd;
  hi = gu < gd ? gd : gu;
}

}  // namespace fz

#define NEED(cond, ...) ((cond) ? void(0) : fz::broken(#cond, __FILE__, __LINE__, __VA_ARGS__))
