/*
 * Writes the species table, the species plots, the sample maps and the phi histogram as HTML
 * sections with inline SVG, straight into the caller's svg::Writer. Each section works out its
 * scales first and then emits markup in painting order, since later SVG shapes cover earlier ones.
 * The open and close calls must balance, because they alone set the nesting. Results is only read;
 * its missing values are Num options, tested with finite() before they are used in arithmetic.
 * Table rows and plot figures both carry the species index as data-i, which ties the two together.
 */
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
#include "tfactor/report/trust.h"

namespace tf::report {

using nlohmann::json;
using svg::esc;
using svg::num;

// ---------------------------------------------------------------------------------------
// Species table.

namespace {

// A sparkline of the factors: a line over the periods, broken where a factor is missing.
void sparkline(svg::Writer& w, const Species& s) {
  // Size of the drawing in pixels. The viewBox below repeats these two numbers as text, so they
  // must be changed together.
  const double sw = 120, sh = 22;
  double hi = 0;
  // Only finite factors set the height of the scale. With none above zero, hi stays 0 and the
  // points go on the bottom line instead of being divided by zero.
  for (const Num& v : s.tf)
    if (finite(v)) hi = std::max(hi, *v);
  size_t n = s.tf.size();
  w.open("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
                 {"class", "spark"},
                 {"width", sw},
                 {"height", sh},
                 {"viewBox", "0 0 120 22"},
                 {"aria-hidden", "true"}});
  std::string pts;
  // Ends the current run of points. A space occurs in pts only between two points, so a space
  // means a line can be drawn; a single point between gaps would be invisible as a polyline and
  // becomes a small dot, its "x,y" text split at the comma. An empty run draws nothing, so leading
  // or repeated gaps do no harm.
  auto flush = [&] {
    if (pts.find(' ') != std::string::npos)
      w.leaf("polyline", {{"points", pts}});
    else if (!pts.empty()) {
      auto c = pts.find(',');
      w.leaf("circle", {{"cx", pts.substr(0, c)}, {"cy", pts.substr(c + 1)}, {"r", "1.5"}});
    }
    pts.clear();
  };
  for (size_t k = 0; k < n; ++k) {
    if (!finite(s.tf[k])) {
      flush();
      continue;
    }
    // The line keeps 2 pixels clear of each edge. Factors 1, 2, 1 give hi = 2 and the points (2,
    // 11), (60, 2) and (118, 11). A single period goes in the middle, as n - 1 would be zero.
    double x = n > 1 ? 2 + (sw - 4) * double(k) / double(n - 1) : sw / 2;
    double y = hi > 0 ? sh - 2 - (sh - 4) * *s.tf[k] / hi : sh - 2;
    if (!pts.empty()) pts += ' ';
    pts += num(x) + "," + num(y);
  }
  // The last run has no gap after it to end it, so it must be flushed here or it would be lost.
  flush();
  w.close();
}

// Mean over the finite factors only, used as the sort value of the sparkline column. Without a
// finite factor the result is NaN rather than 0, which would look like a real mean.
double mean_tf(const Species& s) {
  double sum = 0;
  int n = 0;
  for (const Num& v : s.tf)
    if (finite(v)) sum += *v, ++n;
  return n ? sum / n : std::nan("");
}
}  // namespace

// Writes one row per species in the order of r.species. The cells of a row are written by hand in
// the order of cols, so a column added or moved there needs the same change in the row loop.
void species_table(svg::Writer& w, const Results& r) {
  w.open("section", {{"id", "species"}, {"aria-labelledby", "species-h"}});
  w.text("h2", {{"id", "species-h"}}, "Species");
  w.open("p", {{"class", "controls"}});
  w.text("label", {{"for", "filter"}}, "Filter by name ");
  w.leaf("input", {{"id", "filter"},
                   {"type", "search"},
                   {"placeholder", "type part of a name"},
                   {"autocomplete", "off"}});
  w.text("span", {{"id", "shown"}, {"aria-live", "polite"}},
         std::to_string(r.species.size()) + " species");
  w.close();
  w.text("p", {{"class", "hint"}},
         "Click a column heading to sort by it (again to reverse), a species name to draw its "
         "plot. Slope: least-squares change of the time factor per period unit; p: its "
         "two-sided p-value; change: from the first period to the last.");
  w.open("div", {{"class", "scroll"}});
  w.open("table", {{"id", "sptable"}});
  w.text("caption", {},
         "One row per species: records, long-term trend and the time factors per period");
  w.open("thead").open("tr");
  static const std::pair<const char*, const char*> cols[] = {
      {"species", "text"}, {"records", "num"}, {"slope", "num"},  {"p", "num"},
      {"change", "num"},   {"trend", "text"},  {"factors", "num"}};
  for (auto [name, kind] : cols) {
    // The factors column sorts as a number but holds a drawing, so it does not get the class of
    // the number columns.
    bool right = std::string(kind) == "num" && std::string(name) != "factors";
    w.open("th", {{"scope", "col"}, {"aria-sort", "none"}, {"data-kind", kind},
                  {"class", right ? "n" : ""}});
    w.text("button",
           {{"type", "button"},
            {"title", std::string(name) == "factors"
                          ? "time factor per period; sorts by the mean factor"
                          : "sort by " + std::string(name)}},
           name);
    w.close();
  }
  w.close().close();
  w.open("tbody");
  for (size_t i = 0; i < r.species.size(); ++i) {
    const Species& s = r.species[i];
    // Writes the rounded text for the reader and the unrounded value in data-v, so that sorting
    // need not parse or lose digits. A missing value leaves data-v empty. The lambda refers to
    // nothing outside its arguments but the writer.
    auto cell = [&](const Num& v, std::string shown, const char* cls = "n") {
      w.text("td", {{"class", cls}, {"data-v", finite(v) ? exact(v) : ""}}, shown);
    };
    // The index into r.species, not a rank: it still identifies the species after the rows have
    // been reordered.
    w.open("tr", {{"data-i", std::to_string(i)}});
    w.open("td").text("button", {{"type", "button"}, {"class", "sp"}}, s.name).close();
    cell(s.records, show(s.records, 12));
    cell(s.slope, show(s.slope));
    cell(s.slope_p, show_p(s.slope_p));
    // The change is stored as a fraction and shown as a signed whole percentage: 0.253 becomes
    // "+25%" and -0.4 becomes "-40%". A missing change keeps the text from show(), and data-v
    // keeps the fraction in either case.
    std::string ch = show(s.change);
    if (finite(s.change)) {
      char b[32];
      std::snprintf(b, sizeof b, "%+.0f%%", 100 * *s.change);
      ch = b;
    }
    cell(s.change, ch);
    w.text("td", {{"class", "trend " + s.trend}}, s.trend.empty() ? "\u2013" : s.trend);
    w.open("td", {{"data-v", exact(mean_tf(s))}});
    sparkline(w, s);
    w.close();
    w.close();
  }
  w.close().close().close();
  w.close();
}

// ---------------------------------------------------------------------------------------
// Species plots. The script draws the same plot for a species chosen in the table.

namespace {

// The least-squares line of the finite factors on the period values: {intercept, slope}.
std::optional<std::pair<double, double>> fit(const std::vector<double>& x,
                                             const std::vector<Num>& y) {
  // Two passes: the first finds the means, the second sums deviations from them, which loses less
  // precision than raw sums when x is large, as with years. For x = 1, 2, 3 and y = 1, missing, 2
  // the means are 2 and 1.5, sxx = 2 and sxy = 1, giving slope 0.5 and intercept 0.5. y needs an
  // entry for each x.
  double n = 0, sx = 0, sy = 0;
  for (size_t k = 0; k < x.size(); ++k)
    if (finite(y[k])) n += 1, sx += x[k], sy += *y[k];
  if (n < 2) return std::nullopt;
  double mx = sx / n, my = sy / n, sxx = 0, sxy = 0;
  for (size_t k = 0; k < x.size(); ++k)
    if (finite(y[k])) sxx += (x[k] - mx) * (x[k] - mx), sxy += (x[k] - mx) * (*y[k] - my);
  // Without spread in x the slope is undefined. The negated test also turns away NaN.
  if (!(sxx > 0)) return std::nullopt;
  double b = sxy / sxx;
  return std::pair{my - b * mx, b};
}

// Builds the heading shared by the drawing, its accessible title and the caption, leaving out any
// part that is missing.
std::string plot_title(const Species& s) {
  std::string t = s.name;
  if (!s.trend.empty()) t += ": " + s.trend;
  if (finite(s.slope)) t += ", slope " + show(s.slope);
  if (finite(s.slope_p)) {
    std::string p = show_p(s.slope_p);
    // show_p may return a bound that starts with "<"; an equals sign before it would read wrongly.
    t += p[0] == '<' ? " (p " + p + ")" : " (p = " + p + ")";
  }
  return t;
}

// The ticks of the period axis, as (value, label): round values when the periods are
// numbers, else every k-th label so that about ten show.
std::vector<std::pair<double, std::string>> period_ticks(const Results& r) {
  std::vector<std::pair<double, std::string>> ts;
  if (r.numeric && r.px.size() > 1) {
    // Fractional ticks are dropped, since a period such as half a year would name nothing. A short
    // range can then keep fewer than two ticks, and the labels of the periods themselves are used
    // instead.
    for (double t : svg::ticks(r.px.front(), r.px.back(), 8))
      if (t == std::round(t)) ts.emplace_back(t, num(t, 0));
    if (ts.size() >= 2) return ts;
    ts.clear();
  }
  // The step is n / 10 rounded up, so at most ten labels appear: 25 periods give step 3 and nine
  // labels, 11 give step 2 and six labels, and up to ten periods are all labelled.
  size_t n = r.periods.size(), step = std::max<size_t>(1, (n + 9) / 10);
  for (size_t k = 0; k < n; k += step) ts.emplace_back(r.px[k], r.periods[k]);
  return ts;
}

// Draws one species in two stacked panels on a common period axis: factors above, record counts
// below. The limits lo and hi are settled before anything is drawn, because grid, fitted line,
// error bars and points all go through py. Needs at least one period, and tf, sd and count must
// have an entry for each one.
void species_plot(svg::Writer& w, const Results& r, const Species& s, const std::string& id) {
  using B = PlotBox;
  size_t n = r.periods.size();
  double x0 = r.px.front(), x1 = r.px.back();
  // Half the mean distance between periods is added at both ends, so the first and last bars have
  // room. Ten yearly periods from 1980 to 1989 give 0.5 and an axis from 1979.5 to 1989.5. A
  // single period gets an axis one unit wide, which keeps px from dividing by zero.
  double half = n > 1 ? (x1 - x0) / double(n - 1) / 2 : 0.5;
  double d0 = x0 - half, d1 = x1 + half;
  auto px = [&](double x) { return B::l + (x - d0) / (d1 - d0) * (B::w - B::l - B::r); };
  // The scale is set by the unflagged factors (by all when every one is flagged); the
  // others may lie above it and are marked at the top edge.
  bool anyok = false;
  for (size_t k = 0; k < n; ++k) anyok = anyok || (finite(s.tf[k]) && !report::flagged(s, k));
  // Starting both limits at 0 keeps zero on the axis; lo moves only for a negative factor. The top
  // leaves room for the factor plus its standard deviation, so the bars that count towards the
  // scale are not cut there.
  double hi = 0, lo = 0, cmax = 0;
  for (size_t k = 0; k < n; ++k) {
    if (finite(s.tf[k]) && (!anyok || !report::flagged(s, k))) {
      hi = std::max(hi, *s.tf[k] + (finite(s.sd[k]) ? *s.sd[k] : 0));
      lo = std::min(lo, *s.tf[k]);
    }
    if (finite(s.count[k])) cmax = std::max(cmax, *s.count[k]);
  }
  // Reached when no factor raises the scale, for example when all are missing or zero. It gives an
  // axis of length one, so py can divide by hi - lo.
  if (!(hi > lo)) hi = lo + 1;
  std::vector<double> yt = svg::ticks(lo, hi, 5);
  // The scale must reach the last tick, or its grid line would lie above the panel. This has to
  // come before py is used, as py reads hi by reference.
  hi = std::max(hi, yt.back());
  auto py = [&](double v) { return B::bot - (v - lo) / (hi - lo) * (B::bot - B::top); };
  // With no records cmax is 0, and each count maps to the base line instead of dividing by zero.
  auto pc = [&](double v) { return B::cbot - (cmax > 0 ? v / cmax : 0) * (B::cbot - B::ctop); };

  std::string desc = "Time factor of " + s.name + " in each of " + std::to_string(n) +
                     " periods with bars of one standard deviation (cut at 0), the " +
                     "least-squares line and the number of records per period beneath. " +
                     "Flagged factors (few records, saturated or unstable) are hollow; the " +
                     "scale is set by the others, and factors above it are marked at the top " +
                     "edge. Values are in the table below the chart.";
  w.svg(B::w, B::h, "plot", id, plot_title(s), desc);
  w.text("text", {{"class", "ttl"}, {"x", 8}, {"y", 18}}, plot_title(s));
  // Legend.
  w.open("g", {{"class", "legend"}, {"aria-hidden", "true"}});
  w.leaf("circle", {{"class", "pt"}, {"cx", 14}, {"cy", 33}, {"r", 3.5}});
  w.text("text", {{"x", 22}, {"y", 37}}, "time factor \u00b1 1 SD");
  w.leaf("line", {{"class", "fit"}, {"x1", 150}, {"y1", 33}, {"x2", 176}, {"y2", 33}});
  w.text("text", {{"x", 182}, {"y", 37}}, "least-squares line");
  w.leaf("rect", {{"class", "bar"}, {"x", 310}, {"y", 28}, {"width", 10}, {"height", 9}});
  w.text("text", {{"x", 326}, {"y", 37}}, "records per period");
  w.leaf("circle", {{"class", "pt flag"}, {"cx", 440}, {"cy", 33}, {"r", 3.5}});
  w.text("text", {{"x", 448}, {"y", 37}}, "flagged");
  w.leaf("path", {{"class", "offmark"}, {"d", "M498 36l4 -7l4 7z"}});
  w.text("text", {{"x", 510}, {"y", 37}}, "off scale");
  w.close();
  // Axes and grid.
  w.open("g", {{"class", "axis"}});
  int yd = svg::tickdec(yt);
  for (double t : yt) {
    w.leaf("line",
           {{"class", "grid"}, {"x1", B::l}, {"x2", B::w - B::r}, {"y1", py(t)}, {"y2", py(t)}});
    w.text("text", {{"x", B::l - 6}, {"y", py(t) + 4}, {"text-anchor", "end"}}, num(t, yd));
  }
  w.leaf("line", {{"x1", B::l}, {"x2", B::l}, {"y1", B::top}, {"y2", B::bot}});
  w.leaf("line", {{"x1", B::l}, {"x2", B::l}, {"y1", B::ctop}, {"y2", B::cbot}});
  w.leaf("line", {{"x1", B::l}, {"x2", B::w - B::r}, {"y1", B::cbot}, {"y2", B::cbot}});
  w.text("text", {{"x", B::l - 6}, {"y", B::ctop + 8}, {"text-anchor", "end"}}, num(cmax, 0));
  w.text("text", {{"x", B::l - 6}, {"y", B::cbot}, {"text-anchor", "end"}}, "0");
  for (const auto& [v, label] : period_ticks(r)) {
    double x = px(v);
    w.leaf("line", {{"x1", x}, {"x2", x}, {"y1", B::cbot}, {"y2", B::cbot + 4}});
    w.text("text", {{"x", x}, {"y", B::cbot + 16}, {"text-anchor", "middle"}}, label);
  }
  w.text("text",
         {{"class", "atitle"},
          {"x", (B::l + B::w - B::r) / 2},
          {"y", B::h - 8},
          {"text-anchor", "middle"}},
         period_title(r));
  // After rotate(-90) a point (x, y) lands at (y, -x). The negative x therefore puts the title at
  // the middle height of its panel, and y = 14 is its distance from the left edge.
  w.text("text",
         {{"class", "atitle"},
          {"transform", "rotate(-90)"},
          {"x", -(B::top + B::bot) / 2},
          {"y", 14},
          {"text-anchor", "middle"}},
         "time factor");
  w.text("text",
         {{"class", "atitle"},
          {"transform", "rotate(-90)"},
          {"x", -(B::ctop + B::cbot) / 2},
          {"y", 14},
          {"text-anchor", "middle"}},
         "records");
  w.close();
  // Record counts.
  double bw = std::max(1.0, 0.7 * (px(d0 + 2 * half) - px(d0)));
  w.open("g", {{"class", "bars"}});
  for (size_t k = 0; k < n; ++k)
    if (finite(s.count[k]) && *s.count[k] > 0)
      w.leaf("rect", {{"class", "bar"},
                      {"x", px(r.px[k]) - bw / 2},
                      {"y", pc(*s.count[k])},
                      {"width", bw},
                      {"height", B::cbot - pc(*s.count[k])}});
  w.close();
  // Least-squares line, within the panel.
  if (auto f = fit(r.px, s.tf)) {
    auto [a, b] = *f;
    double xa = x0, xb = x1;
    if (b != 0) {
      // The x values where the line meets the bottom and top of the scale. A falling line meets
      // them in the other order, hence min and max. With lo = 0, hi = 2, a = 1, b = 0.2 and
      // periods 0 to 10, u = -5 and v = 5, so the line is drawn from 0 to 5, where it reaches the
      // top.
      double u = (lo - a) / b, v = (hi - a) / b;
      xa = std::max(x0, std::min(u, v));
      xb = std::min(x1, std::max(u, v));
    }
    // Nothing is drawn when the line misses the panel altogether. A flat line has no crossings to
    // clip at, so its height is tested directly.
    if (xa < xb && (b != 0 || (a >= lo && a <= hi)))
      w.leaf("line", {{"class", "fit"},
                      {"x1", px(xa)},
                      {"y1", py(a + b * xa)},
                      {"x2", px(xb)},
                      {"y2", py(a + b * xb)}});
  }
  // Factors with their bars; the data attributes carry the values of trend.csv.
  w.open("g", {{"class", "pts"}});
  // Collects the points for the connecting line while the error bars are written. Unlike in the
  // sparkline, a missing factor does not break this line: its neighbours are joined directly.
  std::string line;
  for (size_t k = 0; k < n; ++k) {
    if (!finite(s.tf[k])) continue;
    double x = px(r.px[k]), y = py(std::min(hi, *s.tf[k]));
    line += (line.empty() ? "" : " ") + num(x) + "," + num(y);
    // A factor above the scale gets no bar, since its point is moved to the top edge and a bar
    // there would suggest a false position.
    if (finite(s.sd[k]) && *s.sd[k] > 0 && *s.tf[k] <= hi) {
      // The bar is cut at 0 (the lowest factor) and at the top of the scale.
      double ya = py(std::max(lo, *s.tf[k] - *s.sd[k])), yb = py(std::min(hi, *s.tf[k] + *s.sd[k]));
      // One path holds a 6-pixel cap at the lower end, the stem, and a 6-pixel cap at the upper
      // end.
      w.leaf("path", {{"class", "eb"},
                      {"d", "M" + num(x - 3) + " " + num(ya) + "h6M" + num(x) + " " + num(ya) +
                                "V" + num(yb) + "M" + num(x - 3) + " " + num(yb) + "h6"}});
    }
  }
  if (line.find(' ') != std::string::npos) w.leaf("polyline", {{"class", "ln"}, {"points", line}});
  // A second pass, so that the circles are painted over both the error bars and the connecting
  // line.
  for (size_t k = 0; k < n; ++k) {
    if (!finite(s.tf[k])) continue;
    const bool off = *s.tf[k] > hi;
    // The flag list may be shorter than the periods; a period beyond its end counts as unflagged.
    const std::string fl = k < s.flag.size() ? s.flag[k] : std::string();
    std::string cls = "pt";
    if (!fl.empty()) cls += " flag";
    if (off) cls += " off";
    w.open("circle", {{"class", cls},
                      {"cx", px(r.px[k])},
                      {"cy", py(std::min(hi, *s.tf[k]))},
                      {"r", 3.5},
                      {"data-period", r.periods[k]},
                      {"data-tf", exact(s.tf[k])},
                      {"data-sd", exact(s.sd[k])},
                      {"data-count", exact(s.count[k])},
                      {"data-flag", fl}});
    // Several flags are joined by semicolons. The tooltip shows them with spaces, while data-flag
    // keeps the stored form.
    std::string why = fl;
    std::replace(why.begin(), why.end(), ';', ' ');
    w.text("title", {},
           r.periods[k] + ": " + exact(s.tf[k]) + " \u00b1 " + exact(s.sd[k]) + ", " +
               exact(s.count[k]) + " records" + (fl.empty() ? "" : " (" + why + ")") +
               (off ? ", off scale" : ""));
    w.close();
    // A triangle above the panel, its base 2 pixels and its tip 9 pixels over the top edge, with
    // the shape used in the legend.
    if (off)
      w.leaf("path", {{"class", "offmark"},
                      {"d", "M" + num(px(r.px[k]) - 4) + " " + num(B::top - 2) + "l4 -7l4 7z"}});
  }
  w.close();
  w.close();  // svg
}

// The values behind a plot, as a table that can be opened under it.
void values_table(svg::Writer& w, const Results& r, const Species& s) {
  // Lists each period, including those the plot leaves out for want of a factor, with the
  // unrounded values. The chained text calls write whole cells, so the close after the headings
  // ends their row.
  w.open("details").text("summary", {}, "Values");
  w.open("table", {{"class", "vals"}});
  w.open("tr").text("th", {}, period_title(r)).text("th", {}, "time factor");
  w.text("th", {}, "st. dev.").text("th", {}, "records").close();
  for (size_t k = 0; k < r.periods.size(); ++k) {
    w.open("tr").text("td", {}, r.periods[k]).text("td", {{"class", "n"}}, exact(s.tf[k]));
    w.text("td", {{"class", "n"}}, exact(s.sd[k])).text("td", {{"class", "n"}}, exact(s.count[k]));
    w.close();
  }
  w.close().close();
}
}  // namespace

// Writes an empty place for the plot of a chosen species, then draws the steepest significant
// trends in full, each with its table of values.
void plots(svg::Writer& w, const Results& r) {
  w.open("section", {{"id", "plots"}, {"aria-labelledby", "plots-h"}});
  w.text("h2", {{"id", "plots-h"}}, "Species plots");
  w.open("div", {{"id", "chosen"}, {"aria-live", "polite"}});
  w.text("p", {{"class", "hint"}}, "Click a species name in the table to draw its plot here.");
  w.close();
  // The steepest significant trends: largest |slope| among the species with a call.
  size_t skipped = 0;
  // Gives indexes into r.species in the order to draw, and sets skipped to the number of species
  // left out. The list is cut to ten before the heading is chosen, so a length of ten there stands
  // for ten or more.
  std::vector<size_t> sig = report::steepest(r, skipped);
  if (sig.size() > 10) sig.resize(10);
  w.text("h3", {},
         sig.size() < 10 && sig.size() != 1
             ? "The " + std::to_string(sig.size()) + " significant trends"
         : sig.size() == 1 ? "The one significant trend"
                           : "The ten steepest significant trends");
  if (sig.empty()) {
    w.text("p", {}, "No species has a significant long-term trend (slope p < 0.05).");
  } else {
    w.text("p", {{"class", "hint"}},
           "Species whose slope has p < 0.05, steepest (largest absolute slope) first.");
  }
  if (skipped)
    w.text("p", {{"class", "hint skipped"}},
           std::to_string(skipped) + (skipped == 1 ? " species" : " species") +
               " with insufficient data (too few records, periods with records or unflagged "
               "periods) left out.");
  w.open("div", {{"class", "charts"}, {"id", "steepest"}});
  for (size_t i : sig) {
    const Species& s = r.species[i];
    w.open("figure", {{"class", "chart"}, {"data-i", std::to_string(i)}});
    // The species index makes the element id, so plots of different species on one page do not
    // clash.
    species_plot(w, r, s, "plot-" + std::to_string(i));
    w.open("figcaption").put(plot_title(s)).close();
    values_table(w, r, s);
    w.close();
  }
  w.close().close();
}

// ---------------------------------------------------------------------------------------
// Maps of the samples and the histogram of input phi.

namespace {

// A colour scale from lo to hi; values beyond take the colour of the nearer end.
struct Scale {
  double lo = 0, hi = 1;
  bool below = false, above = false;  // some values lie beyond the ends
  // Position on the scale: with lo = 2 and hi = 6 a value of 3 gives 0.25. The result is not
  // clamped, so 8 gives 1.5. A scale without width gives the middle colour instead of dividing by
  // zero.
  double t(double v) const { return hi > lo ? (v - lo) / (hi - lo) : 0.5; }
};

// The scale of a map: from the 2nd to the 98th percentile of the values, so that a few
// extreme samples (an alpha of 999.99, say) do not turn all others into one colour.
Scale range(const Results& r, const Num Sample::*f) {
  std::vector<double> v;
  for (const Sample& x : r.samples)
    if (x.located && finite(x.*f)) v.push_back(*(x.*f));
  // Without values the default scale from 0 to 1 is used, so the legend still has ends to show.
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  // The last index, not the count. Rounding outwards keeps the range wide: 121 values give n = 120
  // and take entries 2 and 118. Up to 50 values give the first and last entry, so nothing is cut.
  size_t n = v.size() - 1;
  Scale s;
  s.lo = v[size_t(std::floor(0.02 * double(n)))];
  s.hi = v[size_t(std::ceil(0.98 * double(n)))];
  // When nearly all values are equal the percentiles coincide, and the full range is used so the
  // few others can still be told apart. This must come before below and above are set, which
  // compare with the final ends.
  if (!(s.hi > s.lo)) s.lo = v.front(), s.hi = v.back();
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
  // SVG y grows downwards, so the largest y goes to the top margin.
  double py(double y) const { return t + (y1 - y) * s; }
};

// Fits the located samples into a square of 400 pixels without distorting distances. Needs at
// least one located sample, or the limits stay infinite; maps returns early in that case.
Frame frame(const Results& r) {
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (const Sample& x : r.samples)
    if (x.located)
      x0 = std::min(x0, x.x), x1 = std::max(x1, x.x), y0 = std::min(y0, x.y),
      y1 = std::max(y1, x.y);
  double dx = x1 - x0, dy = y1 - y0, d = std::max(dx, dy);
  // All samples at one spot have no extent. Taking 1 gives a small margin around them, so the
  // division for the scale stays finite.
  if (!(d > 0)) d = 1;
  // A margin of 3 % of the larger extent on every side, so marks at the edge show whole.
  double m = 0.03 * d;
  Frame f;
  f.x0 = x0 - m, f.y0 = y0 - m, f.x1 = x1 + m, f.y1 = y1 + m;
  const double room = 400;
  // The longer side fills the room and the shorter one follows. An extent of 100 by 50 gets a
  // margin of 3 and becomes 106 by 56, drawn as 400 by about 211 pixels.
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
  // The drawing grows with the plot area: the legend stands 16 pixels to its right, and fixed
  // strips hold the legend labels and the axis text below.
  double legx = f.l + f.aw + 16, width = legx + 96, height = f.t + f.ah + 48;
  size_t na = 0;
  for (const Sample& s : r.samples)
    if (s.located && !finite(val(s))) ++na;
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
  // About one tick per 110 pixels across and per 80 pixels down, but at least two are asked for,
  // so that a narrow map still shows its scale.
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
  // Runs from bottom to top, so the first colour stop, which belongs to the low end, lies at the
  // bottom like its label.
  w.open("defs").open("linearGradient",
                      {{"id", gid}, {"x1", "0"}, {"y1", "1"}, {"x2", "0"}, {"y2", "0"}});
  const auto& st = svg::viridis_stops();
  for (size_t k = 0; k < st.size(); ++k)
    w.leaf("stop", {{"offset", num(double(k) / double(st.size() - 1), 3)}, {"stop-color", st[k]}});
  w.close().close();
  w.open("g", {{"class", "legend"}});
  double bt = f.t + 10, bh = 160;
  w.leaf("rect",
         {{"x", legx}, {"y", bt}, {"width", 14}, {"height", bh}, {"fill", "url(#" + gid + ")"}});
  // Labels for the low end, the middle and the high end, from the bottom up. The signs on the end
  // labels tell that some values lie beyond and share that colour.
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
    w.text("title", {}, s.name + ": " + (v ? exact(v) : "NA"));
    w.close();
  }
  w.close();
  w.close();
}
}  // namespace

// Writes three maps of fixed sample values and one of the sampling effort in a chosen period.
// Without locations, or without a located sample, a note replaces them, and the section is closed
// before returning.
void maps(svg::Writer& w, const Results& r) {
  w.open("section", {{"id", "maps"}, {"aria-labelledby", "maps-h"}});
  w.text("h2", {{"id", "maps-h"}}, "Maps of the samples");
  if (!r.locations) {
    w.text("p", {{"class", "none"}, {"id", "nomap"}},
           "No locations were given, so the samples cannot be mapped.");
    w.close();
    return;
  }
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
  // One frame serves all the maps, so a sample has the same place in each and they can be compared
  // by eye.
  Frame f = frame(r);
  w.open("div", {{"class", "charts"}});
  // The member pointer lets one loop both work out the scale and colour the marks from the same
  // field.
  struct Var {
    const char* id;
    const char* what;
    Num Sample::*f;
  };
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
  // The option value is the index of the period, not its label, so it can address the effort lists
  // directly.
  for (size_t p = 0; p < r.periods.size(); ++p) {
    if (p == k)
      w.text("option", {{"value", std::to_string(p)}, {"selected", "selected"}}, r.periods[p]);
    else
      w.text("option", {{"value", std::to_string(p)}}, r.periods[p]);
  }
  w.close().close();
  // The default scale from 0 to 1 is used instead of percentiles, so a colour means the same
  // effort whichever period is shown.
  map(w, r, f, "map-effort", "sampling effort in " + r.periods[k], Scale{},
      [&](const Sample& s) { return s.effort[k]; });
  w.close();
  w.close().close();
}

// Counts all samples with a finite phi, located or not, and marks two reference values from the
// run when they are given.
void histogram(svg::Writer& w, const Results& r) {
  w.open("section", {{"id", "phi"}, {"aria-labelledby", "phi-h"}});
  w.text("h2", {{"id", "phi-h"}}, "Input phi");
  std::vector<double> v;
  for (const Sample& s : r.samples)
    if (finite(s.phi_in)) v.push_back(*s.phi_in);
  size_t na = r.samples.size() - v.size();
  const json* tj = at(r.run, {"phi", "target"});
  const json* pj = at(r.run, {"phi", "percentile"});
  // A missing entry or one that is not a number becomes an empty Num, which later leaves out its
  // line and its part of the description.
  Num target = tj && tj->is_number() ? Num(tj->get<double>()) : std::nullopt;
  Num pct = pj && pj->is_number() ? Num(pj->get<double>()) : std::nullopt;
  if (v.empty()) {
    w.text("p", {{"class", "none"}}, "No sample has a value of input phi.");
    w.close();
    return;
  }
  const double bin = 0.025;
  double lo = *std::min_element(v.begin(), v.end()), hi = *std::max_element(v.begin(), v.end());
  // The range is widened to take in the reference values, so their lines fall inside the plot even
  // when no sample lies near them.
  for (const Num& m : {target, pct})
    if (finite(m)) lo = std::min(lo, *m), hi = std::max(hi, *m);
  // Bins [lo + k bin, lo + (k + 1) bin); the largest value falls into the last one.
  lo = std::floor(lo / bin + 1e-9) * bin;
  // For values from 0.31 to 0.52, lo becomes 0.3 and 0.22 / 0.025 = 8.8 gives nine bins, ending at
  // 0.525. A value of 0.42 goes to bin 4, from 0.4 to 0.425. There is at least one bin, even when
  // all values are equal, so top stays above lo.
  size_t nb = size_t(std::floor((hi - lo) / bin + 1e-9)) + 1;
  std::vector<size_t> cnt(nb);
  for (double x : v) cnt[std::min(nb - 1, size_t(std::floor((x - lo) / bin + 1e-9)))]++;
  size_t cmax = *std::max_element(cnt.begin(), cnt.end());
  const double W = 640, H = 300, L = 56, R = 20, T = 44, Bt = 250;
  double top = lo + nb * bin;
  auto px = [&](double x) { return L + (x - lo) / (top - lo) * (W - L - R); };
  std::vector<double> yt = svg::ticks(0, double(cmax), 4);
  // Keeps both the tallest bar and the last tick inside the panel. The count is at least 1 here,
  // because the case without values has returned.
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
    // Half a pixel is left free on each side, so neighbouring bars are parted by one pixel.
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
  // The reference lines come after the bars so that they are not hidden behind them.
  if (finite(target))
    w.leaf("line",
           {{"class", "target"}, {"x1", px(*target)}, {"x2", px(*target)}, {"y1", T}, {"y2", Bt}});
  if (finite(pct))
    w.leaf("line", {{"class", "pct"}, {"x1", px(*pct)}, {"x2", px(*pct)}, {"y1", T}, {"y2", Bt}});
  w.close();
  // The description given to the drawing is also shown as its caption, so both always state the
  // same counts and marks.
  w.text("figcaption", {}, desc);
  w.close();
  w.close();
}

}  // namespace tf::report
