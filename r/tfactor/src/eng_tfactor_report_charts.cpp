// The species table with its sparklines, and the species plots.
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
// Species table.

namespace {

// A sparkline of the factors: a line over the periods, broken where a factor is missing.
void sparkline(svg::Writer& w, const Species& s) {
  const double sw = 120, sh = 22;
  // Starting at 0 pins the bottom of the scale to zero, so the line shows the size of the factors
  // and not just their spread. For factors 0.5, 1 and 2, hi is 2 and the heights come out as 15.5,
  // 11 and 2, larger values being higher up.
  double hi = 0;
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
  // Ends the current run of points and draws it. A space in pts separates two points, so finding
  // one means there is enough for a line; a lone point would leave a polyline with nothing to see
  // and becomes a small circle instead. An empty run draws nothing, so two gaps in a row do no
  // harm.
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
    // A single period would divide by zero here, so it is put in the middle of the width. Three
    // periods land at 2, 60 and 118, which keeps 2 pixels free at both ends.
    double x = n > 1 ? 2 + (sw - 4) * double(k) / double(n - 1) : sw / 2;
    double y = hi > 0 ? sh - 2 - (sh - 4) * *s.tf[k] / hi : sh - 2;
    if (!pts.empty()) pts += ' ';
    pts += num(x) + "," + num(y);
  }
  // The loop flushes at gaps alone, so the run that reaches the last period still has to be drawn
  // here.
  flush();
  w.close();
}

// Averages the finite factors, leaving missing ones out of the divisor too. With no finite factor
// the result is NaN, not 0, which would pass for a real mean.
double mean_tf(const Species& s) {
  double sum = 0;
  int n = 0;
  for (const Num& v : s.tf)
    if (finite(v)) sum += *v, ++n;
  return n ? sum / n : std::nan("");
}
}  // namespace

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
  // The order here must match the order in which the row loop below writes its cells. The second
  // entry goes out as data-kind and tells how the column compares, as text or as numbers.
  static const std::pair<const char*, const char*> cols[] = {
      {"species", "text"}, {"records", "num"}, {"slope", "num"},  {"p", "num"},
      {"change", "num"},   {"trend", "text"},  {"factors", "num"}};
  for (auto [name, kind] : cols) {
    // The factors column is marked numeric because it carries a mean, but its cells hold a
    // drawing, so it does not get the class of the number columns.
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
    // Writes one number cell with two forms of the value: the rounded text to read, and in data-v
    // the exact value, so that ordering need not rely on rounded text. A value that is missing or
    // not finite leaves data-v empty.
    auto cell = [&](const Num& v, std::string shown, const char* cls = "n") {
      w.text("td", {{"class", cls}, {"data-v", finite(v) ? exact(v) : ""}}, shown);
    };
    // The index into r.species ties the row to its species; the figures written by plots carry the
    // same index in data-i.
    w.open("tr", {{"data-i", std::to_string(i)}});
    w.open("td").text("button", {{"type", "button"}, {"class", "sp"}}, s.name).close();
    cell(s.records, show(s.records, 12));
    cell(s.slope, show(s.slope));
    cell(s.slope_p, show_p(s.slope_p));
    std::string ch = show(s.change);
    // The change is a fraction: 0.25 is shown as "+25%" and -0.5 as "-50%". A value that is not
    // finite keeps the dash, NA or Inf that show gave it.
    if (finite(s.change)) {
      char b[32];
      std::snprintf(b, sizeof b, "%+.0f%%", 100 * *s.change);
      ch = b;
    }
    cell(s.change, ch);
    w.text("td", {{"class", "trend " + s.trend}}, s.trend.empty() ? "\u2013" : s.trend);
    // The cell shows a drawing and has no text to compare, so the mean factor is stored as its
    // value.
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
  // The first pass finds the means and the second sums the products about them, which loses less
  // precision than raw sums when x holds years. For x 2000, 2001, 2002 and y 1, 2, 3 the means are
  // 2001 and 2, sxy and sxx are both 2, so the slope is 1 and the intercept -1999. y must be at
  // least as long as x.
  double n = 0, sx = 0, sy = 0;
  for (size_t k = 0; k < x.size(); ++k)
    if (finite(y[k])) n += 1, sx += x[k], sy += *y[k];
  if (n < 2) return std::nullopt;
  double mx = sx / n, my = sy / n, sxx = 0, sxy = 0;
  for (size_t k = 0; k < x.size(); ++k)
    if (finite(y[k])) sxx += (x[k] - mx) * (x[k] - mx), sxy += (x[k] - mx) * (*y[k] - my);
  // With no spread in x the slope would be a division by zero. Written as a negation, the test
  // also rejects a NaN sum.
  if (!(sxx > 0)) return std::nullopt;
  double b = sxy / sxx;
  return std::pair{my - b * mx, b};
}

// Builds one line from the parts that are present, for example "Name: trend, slope 0.02 (p =
// 0.03)". It serves as the title of the svg, the heading drawn in it and the figure caption, so
// the three agree.
std::string plot_title(const Species& s) {
  std::string t = s.name;
  if (!s.trend.empty()) t += ": " + s.trend;
  if (finite(s.slope)) t += ", slope " + show(s.slope);
  if (finite(s.slope_p)) {
    std::string p = show_p(s.slope_p);
    // show_p already puts "< " before very small values; an equals sign in front of that would
    // read "p = < 0.0001".
    t += p[0] == '<' ? " (p " + p + ")" : " (p = " + p + ")";
  }
  return t;
}

// The ticks of the period axis, as (value, label): round values when the periods are
// numbers, else every k-th label so that about ten show.
std::vector<std::pair<double, std::string>> period_ticks(const Results& r) {
  std::vector<std::pair<double, std::string>> ts;
  // Ticks at fractions are dropped, since half a period has no meaning on this axis. A short span
  // may then keep fewer than two, in which case the list is cleared and the period labels below
  // are used.
  if (r.numeric && r.px.size() > 1) {
    for (double t : svg::ticks(r.px.front(), r.px.back(), 8))
      if (t == std::round(t)) ts.emplace_back(t, num(t, 0));
    if (ts.size() >= 2) return ts;
    ts.clear();
  }
  // The step is n / 10 rounded up, which gives at most ten labels. With 25 periods it is 3, and
  // the labels at 0, 3, up to 24 make nine.
  size_t n = r.periods.size(), step = std::max<size_t>(1, (n + 9) / 10);
  for (size_t k = 0; k < n; k += step) ts.emplace_back(r.px[k], r.periods[k]);
  return ts;
}

void species_plot(svg::Writer& w, const Results& r, const Species& s, const std::string& id) {
  using B = PlotBox;
  size_t n = r.periods.size();
  // Needs at least one period. The vectors px, periods, tf, sd and count are read with the same
  // index k, so they must run in parallel.
  double x0 = r.px.front(), x1 = r.px.back();
  // Half the mean spacing is added at both ends so that the first and last bars fit in the panel.
  // Periods 2000 to 2010 give 0.5 and an axis from 1999.5 to 2010.5. A single period also gets
  // 0.5, which keeps the width in px from being zero.
  double half = n > 1 ? (x1 - x0) / double(n - 1) / 2 : 0.5;
  double d0 = x0 - half, d1 = x1 + half;
  auto px = [&](double x) { return B::l + (x - d0) / (d1 - d0) * (B::w - B::l - B::r); };
  // Both limits start at 0, so zero stays on the axis. The top makes room for factor plus
  // deviation; the bottom looks at the factors alone, and the deviation bars are cut off there
  // later.
  double hi = 0, lo = 0, cmax = 0;
  for (size_t k = 0; k < n; ++k) {
    if (finite(s.tf[k])) {
      hi = std::max(hi, *s.tf[k] + (finite(s.sd[k]) ? *s.sd[k] : 0));
      lo = std::min(lo, *s.tf[k]);
    }
    if (finite(s.count[k])) cmax = std::max(cmax, *s.count[k]);
  }
  // Without a finite factor, or with factors of 0 and no deviation, the range is empty and py
  // would divide by zero; a height of 1 is used then.
  if (!(hi > lo)) hi = lo + 1;
  std::vector<double> yt = svg::ticks(lo, hi, 5);
  // The last tick may lie above the data, so the range is stretched to keep its grid line inside
  // the panel. This must come before py is used, because the lambda reads hi by reference.
  hi = std::max(hi, yt.back());
  auto py = [&](double v) { return B::bot - (v - lo) / (hi - lo) * (B::bot - B::top); };
  auto pc = [&](double v) { return B::cbot - (cmax > 0 ? v / cmax : 0) * (B::cbot - B::ctop); };

  std::string desc = "Time factor of " + s.name + " in each of " + std::to_string(n) +
                     " periods with bars of one standard deviation, the least-squares line " +
                     "and the number of records per period beneath. Values are in the " +
                     "table below the chart.";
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
  // The bar width bw is 70 % of the mean period spacing in pixels, and no less than 1 so that bars
  // stay visible with very many periods.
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
    // Clips the line to the panel by solving a + b x for lo and hi. With a = -1, b = 0.5, lo = 0
    // and hi = 2 the crossings are x = 2 and 6, and the line is drawn between them. A falling line
    // swaps the two, hence the min and max.
    if (b != 0) {
      double u = (lo - a) / b, v = (hi - a) / b;
      xa = std::max(x0, std::min(u, v));
      xb = std::min(x1, std::max(u, v));
    }
    // A sloped line that misses the panel ends with xa >= xb. A flat one has no crossings to clip
    // by, so its height is tested directly.
    if (xa < xb && (b != 0 || (a >= lo && a <= hi)))
      w.leaf("line", {{"class", "fit"},
                      {"x1", px(xa)},
                      {"y1", py(a + b * xa)},
                      {"x2", px(xb)},
                      {"y2", py(a + b * xb)}});
  }
  // Factors with their bars; the data attributes carry the values of trend.csv.
  w.open("g", {{"class", "pts"}});
  std::string line;
  for (size_t k = 0; k < n; ++k) {
    // A missing factor is skipped without ending the line, so the polyline joins the neighbours
    // across the gap, unlike in the sparkline.
    if (!finite(s.tf[k])) continue;
    double x = px(r.px[k]), y = py(*s.tf[k]);
    line += (line.empty() ? "" : " ") + num(x) + "," + num(y);
    if (finite(s.sd[k]) && *s.sd[k] > 0) {
      // The lower end stops at the bottom of the axis: a factor of 0.4 with a deviation of 0.6 and
      // lo = 0 gets a bar from 0 to 1. The upper end needs no limit, as hi already includes it.
      double ya = py(std::max(lo, *s.tf[k] - *s.sd[k])), yb = py(*s.tf[k] + *s.sd[k]);
      w.leaf("path", {{"class", "eb"},
                      {"d", "M" + num(x - 3) + " " + num(ya) + "h6M" + num(x) + " " + num(ya) +
                                "V" + num(yb) + "M" + num(x - 3) + " " + num(yb) + "h6"}});
    }
  }
  if (line.find(' ') != std::string::npos) w.leaf("polyline", {{"class", "ln"}, {"points", line}});
  // A second pass, because SVG paints in document order: the points must follow the bars and the
  // line to lie on top of them.
  for (size_t k = 0; k < n; ++k) {
    if (!finite(s.tf[k])) continue;
    w.open("circle", {{"class", "pt"},
                      {"cx", px(r.px[k])},
                      {"cy", py(*s.tf[k])},
                      {"r", 3.5},
                      {"data-period", r.periods[k]},
                      {"data-tf", exact(s.tf[k])},
                      {"data-sd", exact(s.sd[k])},
                      {"data-count", exact(s.count[k])}});
    w.text("title", {},
           r.periods[k] + ": " + exact(s.tf[k]) + " \u00b1 " + exact(s.sd[k]) + ", " +
               exact(s.count[k]) + " records");
    w.close();
  }
  w.close();
  w.close();  // svg
}

// The values behind a plot, as a table that can be opened under it.
void values_table(svg::Writer& w, const Results& r, const Species& s) {
  w.open("details").text("summary", {}, "Values");
  w.open("table", {{"class", "vals"}});
  w.open("tr").text("th", {}, period_title(r)).text("th", {}, "time factor");
  w.text("th", {}, "st. dev.").text("th", {}, "records").close();
  // Periods without a factor get a row too, so this table shows gaps that the plot leaves blank.
  for (size_t k = 0; k < r.periods.size(); ++k) {
    w.open("tr").text("td", {}, r.periods[k]).text("td", {{"class", "n"}}, exact(s.tf[k]));
    w.text("td", {{"class", "n"}}, exact(s.sd[k])).text("td", {{"class", "n"}}, exact(s.count[k]));
    w.close();
  }
  w.close().close();
}
}  // namespace

void plots(svg::Writer& w, const Results& r) {
  w.open("section", {{"id", "plots"}, {"aria-labelledby", "plots-h"}});
  w.text("h2", {{"id", "plots-h"}}, "Species plots");
  w.open("div", {{"id", "chosen"}, {"aria-live", "polite"}});
  w.text("p", {{"class", "hint"}}, "Click a species name in the table to draw its plot here.");
  w.close();
  // The steepest significant trends: largest |slope| among slope_p < 0.05.
  std::vector<size_t> sig;
  for (size_t i = 0; i < r.species.size(); ++i) {
    const Species& s = r.species[i];
    // The finite tests also protect the sort below, which dereferences the slopes without
    // checking.
    if (finite(s.slope) && finite(s.slope_p) && *s.slope_p < 0.05) sig.push_back(i);
  }
  // A stable sort on the absolute slope, so rising and falling trends compete alike and ties keep
  // the order of the species table.
  std::stable_sort(sig.begin(), sig.end(), [&](size_t a, size_t b) {
    return std::fabs(*r.species[a].slope) > std::fabs(*r.species[b].slope);
  });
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
  w.open("div", {{"class", "charts"}, {"id", "steepest"}});
  for (size_t i : sig) {
    const Species& s = r.species[i];
    w.open("figure", {{"class", "chart"}, {"data-i", std::to_string(i)}});
    // The index makes the svg id unique on the page, for example plot-3 for the species at index
    // 3.
    species_plot(w, r, s, "plot-" + std::to_string(i));
    w.open("figcaption").put(plot_title(s)).close();
    values_table(w, r, s);
    w.close();
  }
  w.close().close();
}

}  // namespace tf::report
