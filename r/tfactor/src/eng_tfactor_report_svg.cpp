/*
 * Builds SVG markup as one growing string and supplies the numbers and colours that go into it.
 * Writer appends to o_ and keeps the names of open elements on stack_, so elements close in the
 * reverse of the order they were opened. Attribute values and text pass through esc, while tag
 * names, attribute names and raw markup go in unchanged. The free functions format numbers, choose
 * axis ticks with the decimals they need, and turn a fraction into a colour.
 */
#include "tfactor/report/svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace tf::svg {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t utf8len(std::string_view s, size_t i) {
  // Without the cast, bytes from 0x80 up could be negative and break the shifts and comparisons
  // below.
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned c = b(i);
  // The high bits of the first byte give the length: 0xe2 >> 4 is 14, so 3 bytes. A stray
  // continuation byte such as 0x82 matches no case and gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) >> 6) != 2) return 0;
    cp = cp << 6 | (b(i + k) & 0x3f);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are not valid.
  static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  // For example, the bytes c0 af decode to 0x2f, which is below least[2] = 0x80, so they are
  // refused.
  if (cp < least[n] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return 0;
  // U+FFFE and U+FFFF are not XML characters either.
  if (cp == 0xfffe || cp == 0xffff) return 0;
  return n;
}

}  // namespace

// Both quote characters are escaped too, so the result fits in element text and in attribute
// values quoted either way.
std::string esc(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    switch (c) {
      case '&':
        r += "&amp;";
        ++i;
        continue;
      case '<':
        r += "&lt;";
        ++i;
        continue;
      case '>':
        r += "&gt;";
        ++i;
        continue;
      case '"':
        r += "&quot;";
        ++i;
        continue;
      case '\'':
        r += "&#39;";
        ++i;
        continue;
      default:
        break;
    }
    size_t n = utf8len(s, i);
    bool ctl =
        n == 1 && static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    // Only one byte is skipped after a bad one, so reading resumes at the next possible start. A
    // string ending in the cut-off sequence e2 82 gives two replacement characters.
    if (n == 0 || ctl || (n == 1 && c == 0x7f)) {
      r += "\xEF\xBF\xBD";
      ++i;
    } else {
      r.append(s.substr(i, n));
      i += n;
    }
  }
  return r;
}

// dec is the largest number of decimals, not a fixed one: num(2.5, 2) gives 2.5 and num(3, 2)
// gives 3.
std::string num(double v, int dec) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Inf" : "Inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, dec);
  if (res.ec != std::errc()) throw std::runtime_error("svg::num: value too long");
  std::string s(buf, res.ptr);
  // Zeros are dropped only after a point; otherwise 100 with no decimals would shrink to 1.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A small negative value gets here as -0: -0.001 with 2 decimals is written -0.00 and then
  // trimmed.
  if (s == "-0") s = "0";
  return s;
}

Writer& Writer::open(std::string_view tag, Attrs a) {
  o_ += '<';
  o_ += tag;
  attrs(a);
  o_ += '>';
  stack_.emplace_back(tag);
  return *this;
}

Writer& Writer::leaf(std::string_view tag, Attrs a) {
  o_ += '<';
  o_ += tag;
  attrs(a);
  o_ += "/>";
  return *this;
}

Writer& Writer::text(std::string_view tag, Attrs a, std::string_view content) {
  open(tag, a);
  o_ += esc(content);
  return close();
}

Writer& Writer::close() {
  if (stack_.empty()) throw std::logic_error("svg::Writer: close() without open()");
  o_ += "</";
  o_ += stack_.back();
  o_ += '>';
  stack_.pop_back();
  return *this;
}

Writer& Writer::put(std::string_view content) {
  o_ += esc(content);
  return *this;
}

Writer& Writer::raw(std::string_view markup) {
  o_ += markup;
  return *this;
}

// The svg element stays open on return, so the caller adds the content and then calls close(). The
// title and desc ids derive from id, which must therefore be unique within a page that holds
// several charts.
Writer& Writer::svg(double w, double h, std::string_view cls, std::string_view id,
                    std::string_view title, std::string_view desc) {
  std::string t = std::string(id) + "-t", d = std::string(id) + "-d";
  open("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
               {"class", cls},
               {"id", id},
               {"width", w},
               {"height", h},
               {"viewBox", "0 0 " + num(w) + " " + num(h)},
               {"role", "img"},
               {"aria-labelledby", t + " " + d}});
  text("title", {{"id", t}}, title);
  text("desc", {{"id", d}}, desc);
  return *this;
}

void Writer::attrs(Attrs a) {
  for (const Attr& x : a) {
    o_ += ' ';
    o_ += x.name;
    o_ += "=\"";
    o_ += esc(x.value);
    o_ += '"';
  }
}

// n is a target, not an exact count. For 0 to 10 with n = 5, raw is 2, p is 1 and the step 2,
// which gives the six ticks 0, 2, 4, 6, 8 and 10.
std::vector<double> ticks(double lo, double hi, int n) {
  std::vector<double> r;
  if (!std::isfinite(lo) || !std::isfinite(hi) || n < 1) return r;
  if (hi < lo) std::swap(lo, hi);
  // Equal ends would make raw zero, which has no logarithm.
  if (hi == lo) return {lo};
  double raw = (hi - lo) / n;
  double p = std::pow(10.0, std::floor(std::log10(raw)));
  double step = raw / p < 1.5 ? p : raw / p < 3.5 ? 2 * p : raw / p < 7.5 ? 5 * p : 10 * p;
  // Ticks are multiples of the step, computed from an integer so that they print cleanly.
  for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; ++k)
    r.push_back(k * step);
  return r;
}

// Finds the fewest decimals that show each tick exactly: 0, 0.25 and 0.5 need 2, because 2.5 is
// not whole but 25 is. An empty list gives 0.
int tickdec(const std::vector<double>& ts) {
  for (int d = 0; d < 10; ++d) {
    double m = std::pow(10.0, d);
    bool ok = std::all_of(ts.begin(), ts.end(), [&](double t) {
      return std::fabs(t * m - std::round(t * m)) < 1e-6 * std::max(1.0, std::fabs(t * m));
    });
    if (ok) return d;
  }
  return 10;
}

const std::vector<std::string>& viridis_stops() {
  // Ten evenly spaced samples of the viridis scale.
  static const std::vector<std::string> v = {"#440154", "#482878", "#3e4a89", "#31688e", "#26828e",
                                             "#1f9e89", "#35b779", "#6dcd59", "#b4de2c", "#fde725"};
  return v;
}

// Interpolates each colour channel between neighbouring stops. For t = 0.5, f is 4.5, so k is 4, u
// is 0.5 and the result is #23908c, halfway between #26828e and #1f9e89.
std::string viridis(double t) {
  const auto& st = viridis_stops();
  if (!(t > 0)) t = 0;  // also not-a-number
  if (t > 1) t = 1;
  double f = t * double(st.size() - 1);
  // At t = 1 the cap gives k = 8 and u = 1, so st[k + 1] is still the last stop.
  size_t k = std::min(size_t(f), st.size() - 2);
  double u = f - double(k);
  auto comp = [](const std::string& s, int i) {
    return std::stoi(s.substr(1 + 2 * i, 2), nullptr, 16);
  };
  char buf[8];
  int c[3];
  for (int i = 0; i < 3; ++i)
    c[i] = int(std::lround(comp(st[k], i) * (1 - u) + comp(st[k + 1], i) * u));
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c[0], c[1], c[2]);
  return buf;
}

}  // namespace tf::svg
