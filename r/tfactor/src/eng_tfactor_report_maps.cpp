// The maps of the samples (coloured by a value of each) and the histogram of input phi.
#include "tfactor/report/charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "tfactor/report/assets.h"
#include "tfactor/report/format.h"

namespace tf::report {

using nlohmann::json;
using svg::esc;
using svg::num;


// ---------------------------------------------------------------------------------------
// Maps of the samples and the histogram of input phi.

namespace {

// A colour scale from lo to hi; values beyond take the colour of the nearer end.
struct Scale {
  double lo = 0, hi = 1;
  bool below = false, above = false;  // some values lie beyond the ends
  // Maps lo to 0 and hi to 1: on a scale from 0.5 to 0.9 the value 0.7 gives 0.5. The result is
  // not clamped, so values beyond the ends fall below 0 or above 1. A scale without width gives
  // the middle colour instead of dividing by zero.
  double t(double v) const { return hi > lo ? (v - lo) / (hi - lo) : 0.5; }
};

// The scale of a map: from the 2nd to the 98th percentile of the values, so that a few
// extreme samples (an alpha of 999.99, say) do not turn all others into one colour.
Scale range(const Results& r, const Num Sample::*f) {
  std::vector<double> v;
  // Takes the samples that map will fill with a colour; one without a location must not stretch a
  // scale on which it is not shown.
  for (const Sample& x : r.samples)
    if (x.located && finite(x.*f)) v.push_back(*(x.*f));
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  // n is the last index, not the count. For 200 values it is 199, so lo is v[3] and hi is v[196],
  // leaving three values beyond either end. Rounding outward keeps small sets whole: with 11
  // values the indices are 0 and 10.
  size_t n = v.size() - 1;
  Scale s;
  s.lo = v[size_t(std::floor(0.02 * double(n)))];
  s.hi = v[size_t(std::ceil(0.98 * double(n)))];
  // When the middle of the values is one repeated number, the percentiles coincide and would hide
  // the few that differ, so the full range is used. If the values are all equal, lo still equals
  // hi and Scale::t handles that.
  if (!(s.hi > s.lo)) s.lo = v.front(), s.hi = v.back();
  // Set after the fallback above, which makes both false. They decide whether the legend ends
  // carry a sign for values beyond.
  s.below = v.front() < s.lo;
  s.above = v.back() > s.hi;
  return s;
}

// Map frame: equal scale on both axes; the sample coordinates to pixels.
struct Frame {
  double x0 = 0, y0 = 0, x1 = 1, y1 = 1;  // the data extent shown
  double s = 1;                           // pixels per unit, the same on both axes
  double l = 70, t = 36;                  // left and top margins
  double aw = 0, ah = 0;                  // the plot area
  double px(double x) const { return l + (x - x0) * s; }
  // Pixels count downward while the coordinate grows upward, so the distance is taken from the top
  // edge y1.
  double py(double y) const { return t + (y1 - y) * s; }
};

// Needs at least one located sample, or the extents stay infinite; maps returns before calling it
// when r.located is 0.
Frame frame(const Results& r) {
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (const Sample& x : r.samples)
    if (x.located)
      x0 = std::min(x0, x.x), x1 = std::max(x1, x.x), y0 = std::min(y0, x.y),
      y1 = std::max(y1, x.y);
  double dx = x1 - x0, dy = y1 - y0, d = std::max(dx, dy);
  // One sample, or several at the same spot, has no extent. With d = 1 the margin is 0.03, so the
  // frame is 0.06 units wide and high with the mark in its centre.
  if (!(d > 0)) d = 1;
  // A margin of 3 % of the larger extent on every side, so marks at the edge show whole.
  double m = 0.03 * d;
  Frame f;
  f.x0 = x0 - m, f.y0 = y0 - m, f.x1 = x1 + m, f.y1 = y1 + m;
  const double room = 400;
  // The larger extent fills 400 pixels and the other follows at the same scale. Data of 200 by 100
  // units gets a margin of 6, so 212 by 112 units become about 400 by 211 pixels.
  f.s = room / std::max(f.x1 - f.x0, f.y1 - f.y0);
  f.aw = (f.x1 - f.x0) * f.s;
  f.ah = (f.y1 - f.y0) * f.s;
  return f;
}

std::string legend_num(double v) { return show(v, 3); }

// One map: a mark per located sample coloured by `val` on `sc`; NA values get a hollow
// grey ring.
void map(svg::Writer& w, const Results& r, const Frame& f, const std::string& id,
         const std::string& what, const Scale& sc, const std::function<Num(const Sample&)>& val) {
  double legx = f.l + f.aw + 16, width = legx + 96, height = f.t + f.ah + 48;
  // Counted ahead of the drawing because both the description and the legend state the number. val
  // is called again for the marks, so it must give the same answer both times.
  size_t na = 0;
  for (const Sample& s : r.samples)
    if (s.located && !finite(val(s))) ++na;
  // The axis names are the column names in the run settings, with plain x and y when those are
  // absent.
  std::string cx = text(at(r.run, {"settings", "columns", "x"}), "x"),
              cy = text(at(r.run, {"settings", "columns", "y"}), "y");
  std::string desc =
      "Map of " + std::to_string(r.located) + " samples placed by their " + cx + " and " + cy +
      " coordinates, equal scale on both axes, coloured by " + what + " from " + legend_num(sc.lo) +
      " (dark purple) to " + legend_num(sc.hi) + " (yellow)" +
      (sc.below || sc.above ? ", values beyond in the colour of the nearer end" : "") +
      (na == 1 ? "; 1 sample without a value is a hollow grey ring."
               : "; " + std::to_string(na) + " samples without a value are hollow grey rings.");
  w.svg(width, height, "map", id, "Samples coloured by " + what, desc);
  w.text("text", {{"class", "ttl"}, {"x", 8}, {"y", 18}}, "Samples coloured by " + what);
  w.open("g", {{"class", "axis"}});
  w.leaf("rect", {{"class", "frame"}, {"x", f.l}, {"y", f.t}, {"width", f.aw}, {"height", f.ah}});
  // Asks for about one tick per 110 pixels across and one per 80 down, as labels need more room
  // side by side. A narrow map still asks for two.
  std::vector<double> xt = svg::ticks(f.x0, f.x1, std::max(2, int(f.aw / 110)));
  std::vector<double> yt = svg::ticks(f.y0, f.y1, std::max(2, int(f.ah / 80)));
  int xd = svg::tickdec(xt), yd = svg::tickdec(yt);
  for (double t : xt) {
    w.leaf("line", {{"x1", f.px(t)}, {"x2", f.px(t)}, {"y1", f.t + f.ah}, {"y2", f.t + f.ah + 4}});
    w.text("text", {{"x", f.px(t)}, {"y", f.t + f.ah + 16}, {"text-anchor", "middle"}}, num(t, xd));
  }
  for (double t : yt) {
    w.leaf("line", {{"x1", f.l - 4}, {"x2", f.l}, {"y1", f.py(t)}, {"y2", f.py(t)}});
    w.text("text", {{"x", f.l - 6}, {"y", f.py(t) + 4}, {"text-anchor", "end"}}, num(t, yd));
  }
  w.text("text",
         {{"class", "atitle"},
          {"x", f.l + f.aw / 2},
          {"y", f.t + f.ah + 36},
          {"text-anchor", "middle"}},
         cx + " (unit of the location file)");
  w.text("text",
         {{"class", "atitle"},
          {"transform", "rotate(-90)"},
          {"x", -(f.t + f.ah / 2)},
          {"y", 14},
          {"text-anchor", "middle"}},
         cy);
  w.close();
  // Legend: the colour bar, its ends and middle, and the NA mark.
  std::string gid = id + "-grad";
  // Several maps share one page and the bar finds its gradient by id, so the id is derived from
  // that of the map. The gradient runs from y = 1 to y = 0, which puts the first colour, the low
  // end, at the bottom.
  w.open("defs").open("linearGradient",
                      {{"id", gid}, {"x1", "0"}, {"y1", "1"}, {"x2", "0"}, {"y2", "0"}});
  const auto& st = svg::viridis_stops();
  // Spaces the stops evenly from 0 to 1; the list needs at least two colours, or the divisor is
  // zero.
  for (size_t k = 0; k < st.size(); ++k)
    w.leaf("stop", {{"offset", num(double(k) / double(st.size() - 1), 3)}, {"stop-color", st[k]}});
  w.close().close();
  w.open("g", {{"class", "legend"}});
  double bt = f.t + 10, bh = 160;
  w.leaf("rect",
         {{"x", legx}, {"y", bt}, {"width", 14}, {"height", bh}, {"fill", "url(#" + gid + ")"}});
  // k = 0 is the bottom of the bar with lo, 1 the middle and 2 the top with hi. On a scale from
  // 0.5 to 0.9 the labels read 0.5, 0.7 and 0.9.
  for (int k = 0; k <= 2; ++k) {
    double y = bt + bh - bh * k / 2;
    std::string label = legend_num(sc.lo + (sc.hi - sc.lo) * k / 2);
    if (k == 0 && sc.below) label = "\u2264 " + label;
    if (k == 2 && sc.above) label = "\u2265 " + label;
    w.text("text", {{"class", "lv"}, {"x", legx + 20}, {"y", y + 4}}, label);
  }
  w.leaf("circle", {{"class", "na"}, {"cx", legx + 7}, {"cy", bt + bh + 22}, {"r", 5}});
  w.text("text", {{"class", "nav"}, {"x", legx + 20}, {"y", bt + bh + 26}},
         "NA (" + std::to_string(na) + ")");
  w.close();
  // Marks, in the order of samples.csv.
  double rr =
      std::clamp(0.4 * std::sqrt(f.aw * f.ah / double(std::max<size_t>(1, r.located))), 1.5, 5.0);
  // The radius rr is 0.4 of the mean spacing of the marks, held between 1.5 and 5 pixels. On 400
  // by 400 pixels, 1600 samples are 10 pixels apart on average and get a radius of 4; 100 samples
  // reach the upper limit.
  w.open("g", {{"class", "marks"}});
  for (const Sample& s : r.samples) {
    if (!s.located) continue;
    Num v = val(s);
    bool ok = finite(v);
    w.open("circle", {{"class", ok ? "mk" : "mk na"},
                      {"cx", f.px(s.x)},
                      {"cy", f.py(s.y)},
                      {"r", num(rr, 1)},
                      {"fill", ok ? svg::viridis(sc.t(*v)) : "none"}});
    // An infinite value is drawn as a ring like a missing one, but its tooltip still gives the
    // value; "NA" here stands for an absent one.
    w.text("title", {}, s.name + ": " + (v ? exact(v) : "NA"));
    w.close();
  }
  w.close();
  w.close();
}
}  // namespace

void maps(svg::Writer& w, const Results& r) {
  w.open("section", {{"id", "maps"}, {"aria-labelledby", "maps-h"}});
  w.text("h2", {{"id", "maps-h"}}, "Maps of the samples");
  if (!r.locations) {
    w.text("p", {{"class", "none"}, {"id", "nomap"}},
           "No locations were given, so the samples cannot be mapped.");
    w.close();
    return;
  }
  // Both early returns close the section themselves, as the Writer's elements are opened and
  // closed by hand. This one also guards frame, which cannot work without a located sample.
  if (r.located == 0) {
    w.text("p", {{"class", "none"}, {"id", "nomap"}},
           "No sample of the trend run has a location in locations.csv.");
    w.close();
    return;
  }
  size_t missing = r.samples.size() - r.located;
  w.text(
      "p", {{"class", "hint"}},
      std::to_string(r.located) + " samples, placed by their coordinates" +
          (missing ? "; " + std::to_string(missing) + " samples have no location and are not shown."
                   : "."));
  // One frame serves the four maps, so a sample sits at the same place in each and the maps can be
  // compared by eye.
  Frame f = frame(r);
  w.open("div", {{"class", "charts"}});
  struct Var {
    const char* id;
    const char* what;
    Num Sample::*f;
  };
  // The member pointer is used twice, for the scale and for the value of a sample, so the colours
  // and their legend cannot come from different fields. The lambda refers to v, which is fine
  // because map calls it before the next turn of the loop.
  for (Var v :
       {Var{"map-phi", "input phi (phi_in)", &Sample::phi_in},
        Var{"map-alpha", "the rescaling exponent (alpha)", &Sample::alpha},
        Var{"map-spnum", "expected species after rescaling (spnum_out)", &Sample::spnum_out}}) {
    w.open("figure", {{"class", "chart"}});
    map(w, r, f, v.id, v.what, range(r, v.f), [&](const Sample& s) { return s.*(v.f); });
    w.close();
  }
  // Sampling effort: one period at a time, the last one first; a choice redraws the colours.
  size_t k = r.periods.size() - 1;
  w.open("figure", {{"class", "chart"}, {"id", "effort-fig"}});
  w.open("p", {{"class", "controls"}});
  w.text("label", {{"for", "effort-period"}}, "Sampling effort in " + period_title(r) + " ");
  w.open("select", {{"id", "effort-period"}});
  // The option value is the index of the period, not its label, so it matches the index into
  // Sample::effort.
  for (size_t p = 0; p < r.periods.size(); ++p) {
    if (p == k)
      w.text("option", {{"value", std::to_string(p)}, {"selected", "selected"}}, r.periods[p]);
    else
      w.text("option", {{"value", std::to_string(p)}}, r.periods[p]);
  }
  w.close().close();
  // The default scale from 0 to 1 is used in place of range, so a colour means the same effort
  // whichever period is chosen. effort must have an entry for the last period.
  map(w, r, f, "map-effort", "sampling effort in " + r.periods[k], Scale{},
      [&](const Sample& s) { return s.effort[k]; });
  w.close();
  w.close().close();
}

void histogram(svg::Writer& w, const Results& r) {
  w.open("section", {{"id", "phi"}, {"aria-labelledby", "phi-h"}});
  w.text("h2", {{"id", "phi-h"}}, "Input phi");
  std::vector<double> v;
  // Location plays no part here: samples that the maps leave out are still counted.
  for (const Sample& s : r.samples)
    if (finite(s.phi_in)) v.push_back(*s.phi_in);
  size_t na = r.samples.size() - v.size();
  const json* tj = at(r.run, {"phi", "target"});
  const json* pj = at(r.run, {"phi", "percentile"});
  // A value that is absent or not a number, such as text, becomes an empty optional: its marker
  // line is left out and the legend shows a dash.
  Num target = tj && tj->is_number() ? Num(tj->get<double>()) : std::nullopt;
  Num pct = pj && pj->is_number() ? Num(pj->get<double>()) : std::nullopt;
  if (v.empty()) {
    w.text("p", {{"class", "none"}}, "No sample has a value of input phi.");
    w.close();
    return;
  }
  const double bin = 0.025;
  double lo = *std::min_element(v.begin(), v.end()), hi = *std::max_element(v.begin(), v.end());
  // The two markers widen the range as well, since a target outside the sample values would
  // otherwise fall off the axis.
  for (const Num& m : {target, pct})
    if (finite(m)) lo = std::min(lo, *m), hi = std::max(hi, *m);
  // Bins [lo + k bin, lo + (k + 1) bin); the largest value falls into the last one.
  lo = std::floor(lo / bin + 1e-9) * bin;
  // lo is now a multiple of the bin width. Values from 0.512 to 0.63 start at 0.5 and need
  // floor(5.2) + 1 = 6 bins, up to 0.65. The 1e-9 lifts a quotient such as 11.9999999999 to the
  // whole number it stands for, so a value on an edge goes into the bin that begins there.
  size_t nb = size_t(std::floor((hi - lo) / bin + 1e-9)) + 1;
  std::vector<size_t> cnt(nb);
  // Uses the same rounding as the bin count; the min keeps the index inside cnt. With lo = 0.5, a
  // value of 0.55 goes to index 2.
  for (double x : v) cnt[std::min(nb - 1, size_t(std::floor((x - lo) / bin + 1e-9)))]++;
  size_t cmax = *std::max_element(cnt.begin(), cnt.end());
  const double W = 640, H = 300, L = 56, R = 20, T = 44, Bt = 250;
  double top = lo + nb * bin;
  auto px = [&](double x) { return L + (x - lo) / (top - lo) * (W - L - R); };
  std::vector<double> yt = svg::ticks(0, double(cmax), 4);
  // Takes the larger of the highest count and the last tick, so neither a bar nor a grid line
  // rises above the panel. At least one value exists here, so ymax is above zero.
  double ymax = std::max(double(cmax), yt.back());
  auto py = [&](double c) { return Bt - c / ymax * (Bt - T); };
  std::string desc =
      "Histogram of input phi over " + std::to_string(v.size()) + " samples in bins of 0.025";
  if (finite(target)) desc += "; target phi " + show(target, 3) + " marked by a dashed line";
  if (finite(pct)) desc += "; 98.5 percentile " + show(pct, 3) + " marked by a solid line";
  desc += na == 1  ? "; 1 sample without a value is not counted."
          : na > 1 ? "; " + std::to_string(na) + " samples without a value are not counted."
                   : ".";
  w.open("figure", {{"class", "chart"}});
  w.svg(W, H, "hist", "phi-hist", "Input phi of the samples", desc);
  w.text("text", {{"class", "ttl"}, {"x", 8}, {"y", 18}}, "Input phi of the samples");
  w.open("g", {{"class", "legend"}, {"aria-hidden", "true"}});
  w.leaf("line", {{"class", "target"}, {"x1", 12}, {"x2", 36}, {"y1", 32}, {"y2", 32}});
  w.text("text", {{"x", 42}, {"y", 36}}, "target " + show(target, 3));
  w.leaf("line", {{"class", "pct"}, {"x1", 170}, {"x2", 194}, {"y1", 32}, {"y2", 32}});
  w.text("text", {{"x", 200}, {"y", 36}}, "98.5 percentile " + show(pct, 3));
  w.close();
  w.open("g", {{"class", "axis"}});
  for (double t : yt) {
    w.leaf("line", {{"class", "grid"}, {"x1", L}, {"x2", W - R}, {"y1", py(t)}, {"y2", py(t)}});
    w.text("text", {{"x", L - 6}, {"y", py(t) + 4}, {"text-anchor", "end"}}, num(t, 0));
  }
  std::vector<double> xt = svg::ticks(lo, top, 8);
  int xd = svg::tickdec(xt);
  for (double t : xt) {
    w.leaf("line", {{"x1", px(t)}, {"x2", px(t)}, {"y1", Bt}, {"y2", Bt + 4}});
    w.text("text", {{"x", px(t)}, {"y", Bt + 16}, {"text-anchor", "middle"}}, num(t, xd));
  }
  w.leaf("line", {{"x1", L}, {"x2", W - R}, {"y1", Bt}, {"y2", Bt}});
  w.text("text",
         {{"class", "atitle"}, {"x", (L + W - R) / 2}, {"y", H - 10}, {"text-anchor", "middle"}},
         "input phi (phi_in)");
  w.text("text",
         {{"class", "atitle"},
          {"transform", "rotate(-90)"},
          {"x", -(T + Bt) / 2},
          {"y", 14},
          {"text-anchor", "middle"}},
         "samples");
  w.close();
  w.open("g", {{"class", "bars"}});
  for (size_t b = 0; b < nb; ++b) {
    if (!cnt[b]) continue;
    double a = lo + b * bin;
    // Half a pixel is left free on either side, so neighbouring bars stand one pixel apart. The
    // rect stays open to hold its title, which browsers show as a tooltip.
    w.open("rect", {{"class", "hbar"},
                    {"x", px(a) + 0.5},
                    {"y", py(double(cnt[b]))},
                    {"width", px(a + bin) - px(a) - 1},
                    {"height", Bt - py(double(cnt[b]))}});
    w.text("title", {},
           num(a, 3) + " to " + num(a + bin, 3) + ": " + std::to_string(cnt[b]) + " samples");
    w.close();
  }
  w.close();
  // Drawn after the bars so that the markers are not covered by them.
  if (finite(target))
    w.leaf("line",
           {{"class", "target"}, {"x1", px(*target)}, {"x2", px(*target)}, {"y1", T}, {"y2", Bt}});
  if (finite(pct))
    w.leaf("line", {{"class", "pct"}, {"x1", px(*pct)}, {"x2", px(*pct)}, {"y1", T}, {"y2", Bt}});
  w.close();
  // The description of the svg is repeated as visible text, so readers see the same counts and
  // marker values that assistive software reads out.
  w.text("figcaption", {}, desc);
  w.close();
  w.close();
}

}  // namespace tf::report
