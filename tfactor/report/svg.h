// A small writer of SVG (and HTML) markup: elements with escaped attributes and text,
// numbers in short fixed-point form, "nice" axis ticks and the viridis colour scale.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tf::svg {

// Text escaped for HTML and XML, in element content and in quoted attribute values alike.
// Bytes that are not valid UTF-8, and control characters that XML 1.0 forbids, become U+FFFD.
std::string esc(std::string_view s);

// v with at most `dec` decimals, trailing zeros and a trailing point removed ("12", "3.5");
// "-0" is written "0". Not-a-number and infinities give "NaN", "Inf", "-Inf".
std::string num(double v, int dec = 1);

// One attribute: its name and its (unescaped) value.
struct Attr {
  Attr(std::string_view n, std::string_view v) : name(n), value(v) {}
  Attr(std::string_view n, const char* v) : name(n), value(v) {}
  Attr(std::string_view n, const std::string& v) : name(n), value(v) {}
  Attr(std::string_view n, double v, int dec = 1) : name(n), value(num(v, dec)) {}
  std::string_view name;
  std::string value;
};
using Attrs = std::initializer_list<Attr>;

// Appends markup to a string; open() and close() nest, leaf() writes an empty element and
// text() an element holding escaped text.
class Writer {
 public:
  explicit Writer(std::string& out) : o_(out) {}
  Writer& open(std::string_view tag, Attrs a = {});
  Writer& leaf(std::string_view tag, Attrs a = {});
  Writer& text(std::string_view tag, Attrs a, std::string_view content);
  Writer& close();
  // Escaped text, or markup as it stands.
  Writer& put(std::string_view content);
  Writer& raw(std::string_view markup);
  // Opens an <svg> element of the given size that screen readers announce as one image:
  // role="img", labelled by its <title> and described by its <desc>. `id` prefixes the
  // ids of the two.
  Writer& svg(double w, double h, std::string_view cls, std::string_view id, std::string_view title,
              std::string_view desc);
  size_t depth() const { return stack_.size(); }

 private:
  void attrs(Attrs a);
  std::string& o_;
  std::vector<std::string> stack_;  // tags open, innermost last
};

// About n round tick values (1, 2 or 5 times a power of ten) covering [lo, hi].
std::vector<double> ticks(double lo, double hi, int n);
// The decimals that print every value of `ts` (a tick list) exactly.
int tickdec(const std::vector<double>& ts);

// The viridis colour at t in [0, 1] (clamped) as "#rrggbb".
std::string viridis(double t);
// The stops behind viridis(), evenly spaced from 0 to 1, as "#rrggbb".
const std::vector<std::string>& viridis_stops();

}  // namespace tf::svg
