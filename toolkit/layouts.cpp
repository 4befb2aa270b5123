// Record layouts, the field renderers and the formatted and free-format writes they drive.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/records.h"

namespace tk {

// ---------------------------------------------------------------------------------------
// Layouts

Layout::Layout(std::string_view t) {
  auto bad = [&](const char* why) {
    throw std::invalid_argument(std::string("layout ") + std::string(t) + ": " + why);
  };
  size_t i = 0, n = t.size();
  while (i < n && t[i] == ' ') ++i;
  if (i == n || t[i] != '(') bad("no opening parenthesis");
  ++i;
  auto number = [&]() {
    int v = 0;
    bool any = false;
    while (i < n && t[i] >= '0' && t[i] <= '9') v = v * 10 + (t[i++] - '0'), any = true;
    return any ? v : -1;
  };
  for (;;) {
    while (i < n && (t[i] == ' ' || t[i] == ',')) ++i;
    if (i == n) bad("no closing parenthesis");
    char ch = t[i];
    if (ch == ')') break;
    if (ch == '/') {
      items_.push_back({Item::Slash, 0, 0, {}});
      ++i;
      continue;
    }
    if (ch == '\'') {
      Item it{Item::Lit, 0, 0, {}};
      ++i;
      for (;;) {
        if (i == n) bad("unterminated text");
        if (t[i] == '\'') {
          if (i + 1 < n && t[i + 1] == '\'') {
            it.lit += '\'', i += 2;
            continue;
          }
          ++i;
          break;
        }
        it.lit += t[i++];
      }
      items_.push_back(std::move(it));
      continue;
    }
    int r = number();
    if (i == n) bad("descriptor expected");
    char k = t[i++];
    if (k == 'X' || k == 'x') {
      items_.push_back({Item::X, r < 0 ? 1 : r, 0, {}});
      continue;
    }
    Item it;
    if (k == 'I' || k == 'i') it.k = Item::I;
    else if (k == 'F' || k == 'f') it.k = Item::F;
    else if (k == 'A' || k == 'a') it.k = Item::A;
    else bad("unknown descriptor");
    it.w = number();
    if (it.w <= 0) bad("width expected");
    if (it.k == Item::F) {
      if (i == n || t[i] != '.') bad("decimals expected");
      ++i;
      it.d = number();
      if (it.d < 0) bad("decimals expected");
    }
    for (int c = 0; c < (r < 0 ? 1 : r); ++c) items_.push_back(it);
  }
}

// ---------------------------------------------------------------------------------------
// Field rendering

void edi(char* p, int w, int32_t v) {
  char b[16];
  auto r = std::to_chars(b, b + sizeof b, v);
  int len = int(r.ptr - b);
  if (len > w) {
    std::memset(p, '*', w);
    return;
  }
  std::memset(p, ' ', w - len);
  std::memcpy(p + w - len, b, len);
}

namespace {
// Right-justifies `s` in w columns, or fills them with asterisks when it does not fit.
void rjust(char* p, int w, std::string_view s) {
  int len = int(s.size());
  if (len > w) {
    std::memset(p, '*', w);
    return;
  }
  std::memset(p, ' ', w - len);
  std::memcpy(p + w - len, s.data(), len);
}
}  // namespace

namespace {
constexpr double p10[17] = {1,   10,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                            1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

// |v| x 10^d rounded to a whole number, exactly as the decimal conversion rounds, where that
// can be had without it: for a value of at most 24 significant bits (every float) and
// d <= 8 (10^d has at most 19 bits besides its power of two) the product is exact in a
// double, and below 2^52 adding and taking away 2^52 rounds it with ties to even. -1 where
// the shortcut does not apply.
inline int64_t scaled(double v, int d) {
  const double a = std::fabs(v);
  if (d < 0 || d > 8 || a != double(float(a))) return -1;
  const double x = a * p10[d];
  if (!(x < 0x1p52)) return -1;
  return int64_t((x + 0x1p52) - 0x1p52);
}

// The digits of k / 10^d with d decimals (at least one whole digit), ending at e; returns
// their start.
inline char* digits(char* e, uint64_t k, int d) {
  for (int i = 0; i < d; ++i) *--e = char('0' + k % 10), k /= 10;
  if (d > 0) *--e = '.';
  do *--e = char('0' + k % 10), k /= 10;
  while (k);
  return e;
}
}  // namespace

char* fixed(char* s, size_t room, double v, int d) {
  const int64_t k = scaled(v, d);
  if (k >= 0 && room >= size_t(d) + 24) {
    int nd = 1;  // digits of k
    while (nd < 16 && double(k) >= p10[nd]) ++nd;
    char* e = s + (nd > d ? nd : d + 1) + (d > 0);
    digits(e, uint64_t(k), d);
    return e;
  }
  auto r = std::to_chars(s, s + room, std::fabs(v), std::chars_format::fixed, d);
  return r.ec == std::errc() ? r.ptr : nullptr;
}

void edf(char* p, int w, int d, double v) {
  // The common case directly: a value that is not negative and fits with its whole part.
  if (v >= 0 && w <= 16 && w >= d + 2) {
    const int64_t k = scaled(v, d);
    if (k >= 0 && double(k) < p10[w - 1]) {
      char* e = p + w;
      if (d == 0) *--e = '.';
      char* q = digits(e, uint64_t(k), d);
      std::memset(p, ' ', size_t(q - p));
      return;
    }
  }
  if (std::isnan(v)) return rjust(p, w, "NaN");
  if (std::isinf(v)) {
    if (v > 0) return rjust(p, w, w >= 8 ? "Infinity" : "Inf");
    return rjust(p, w, w >= 9 ? "-Infinity" : "-Inf");
  }
  char small[400];
  std::vector<char> big;  // only for fields wider than any layout of the programs
  char* b = small;
  size_t room = sizeof small;
  if (size_t(d) + 330 > room) big.resize(size_t(d) + 330), b = big.data(), room = big.size();
  char* s = b + 1;  // room for the sign
  char* e = fixed(s, room - 2, v, d);
  if (!e) {
    std::memset(p, '*', w);
    return;
  }
  if (d == 0) *e++ = '.';
  bool nonzero = false;
  for (char* q = s; q < e; ++q)
    if (*q >= '1' && *q <= '9') {
      nonzero = true;
      break;
    }
  if (v < 0 && nonzero) *--s = '-';
  int len = int(e - s);
  if (len > w) {
    // Values below 1 may lose their leading zero to fit.
    char* z = s[0] == '-' ? s + 1 : s;
    if (len == w + 1 && z[0] == '0' && z[1] == '.') {
      std::memmove(z, z + 1, e - z - 1);
      --e, --len;
    } else {
      std::memset(p, '*', w);
      return;
    }
  }
  std::memset(p, ' ', w - len);
  std::memcpy(p + w - len, s, len);
}

void eda(char* p, int w, std::string_view s) {
  int n = int(s.size());
  if (n == 0) {
    std::memset(p, ' ', w);
  } else if (w >= n) {
    std::memset(p, ' ', w - n);
    std::memcpy(p + w - n, s.data(), n);
  } else {
    std::memcpy(p, s.data(), w);
  }
}

size_t freereal(char* p, double v) {
  auto lit = [&](const char* s) {
    size_t n = std::strlen(s);
    std::memcpy(p, s, n);
    return n;
  };
  if (std::isnan(v)) return lit("  NaN");
  if (std::isinf(v)) return lit(v > 0 ? "  Infinity" : " -Infinity");
  if (v == 0) return lit("  0.");
  char sci[40];
  auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific, 8);
  // sci is d.dddddddde[+-]XX
  char dig[9];
  dig[0] = sci[0];
  std::memcpy(dig + 1, sci + 2, 8);
  int x = 0;
  std::from_chars(sci + 12, r.ptr, x);  // the digits after "e+" or "e-"
  if (sci[11] == '-') x = -x;
  char* q = p;
  *q++ = ' ';
  *q++ = v < 0 ? '-' : ' ';
  if (x >= -4 && x < 9) {
    char* start = q;
    if (x >= 0) {
      std::memcpy(q, dig, x + 1), q += x + 1;
      *q++ = '.';
      std::memcpy(q, dig + x + 1, 8 - x), q += 8 - x;
    } else {
      *q++ = '0', *q++ = '.';
      for (int z = 0; z < -x - 1; ++z) *q++ = '0';
      std::memcpy(q, dig, 9), q += 9;
    }
    while (q > start && q[-1] == '0') --q;  // trailing zeros of the decimals; the point stays
    return size_t(q - p);
  }
  *q++ = dig[0];
  *q++ = '.';
  std::memcpy(q, dig + 1, 8), q += 8;
  while (q[-1] == '0') --q;
  *q++ = 'E';
  *q++ = x < 0 ? '-' : '+';
  int ax = x < 0 ? -x : x;
  char eb[8];
  auto er = std::to_chars(eb, eb + sizeof eb, ax);
  if (er.ptr - eb < 2) *q++ = '0';
  std::memcpy(q, eb, er.ptr - eb), q += er.ptr - eb;
  return size_t(q - p);
}

// ---------------------------------------------------------------------------------------
// Writes

namespace {
[[noreturn]] void mismatch(const Layout::Item& it) {
  throw std::logic_error(std::string("value does not suit descriptor ") +
                         "IFA"[it.k < 3 ? it.k : 0]);
}
}  // namespace

void put(Out& o, const Layout& l, const Val* v, size_t n) {
  size_t vi = 0;
  int blanks = 0;  // nX blanks waiting for something to follow them on the line
  auto pending = [&]() {
    if (blanks) std::memset(o.room(blanks), ' ', blanks), o.commit(blanks), blanks = 0;
  };
  for (const Layout::Item& it : l.items()) {
    switch (it.k) {
      case Layout::Item::I:
      case Layout::Item::F:
      case Layout::Item::A: {
        if (vi == n) goto done;
        const Val& x = v[vi++];
        pending();
        char* p = o.room(it.w);
        if (it.k == Layout::Item::I) {
          if (x.k != Val::I) mismatch(it);
          edi(p, it.w, x.i);
        } else if (it.k == Layout::Item::F) {
          double d = x.k == Val::F ? double(x.f) : x.k == Val::D ? x.d
                     : x.k == Val::I ? double(x.i) : (mismatch(it), 0.0);
          edf(p, it.w, it.d, d);
        } else {
          if (x.k != Val::A) mismatch(it);
          eda(p, it.w, x.s);
        }
        o.commit(it.w);
        break;
      }
      case Layout::Item::X:
        blanks += it.w;
        break;
      case Layout::Item::Lit:
        pending();
        o.put(it.lit);
        break;
      case Layout::Item::Slash:
        blanks = 0;
        o.endl();
        break;
    }
  }
done:
  o.endl();
  o.done();
}

void putf(Out& o, const Val* v, size_t n) {
  size_t col = 0;  // characters on the current line
  char b[64];
  for (size_t k = 0; k < n; ++k) {
    const Val& x = v[k];
    std::string_view text;
    size_t len;  // length that decides the wrap
    bool lead = false;
    if (x.k == Val::I) {
      auto r = std::to_chars(b + 1, b + sizeof b, x.i);
      b[0] = ' ';
      text = std::string_view(b, r.ptr - b);
      len = size_t(r.ptr - b - 1) - (x.i < 0 ? 1 : 0);
    } else if (x.k == Val::A) {
      text = x.s;
      len = text.size();
      lead = true;
    } else {
      size_t m = freereal(b, x.k == Val::F ? double(x.f) : x.d);
      text = std::string_view(b, m);
      len = m;
    }
    if (col > 0 && col + len >= 80) o.endl(), col = 0;
    if (lead && col == 0) o.put(' '), col = 1;
    o.put(text);
    col += text.size();
  }
  o.endl();
  o.done();
}

}  // namespace tk
