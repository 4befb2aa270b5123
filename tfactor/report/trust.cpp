/*
 * Builds three sections of an HTML page from a loaded Results: the findings, the effort plots per
 * period and the validation table. Each section opens its elements on the shared writer and closes
 * them before returning, early returns included, so the writer ends at the depth it had. Numbers
 * in the Results may be missing, so values are tested with finite() before they are dereferenced.
 * The wording of warnings and verdicts comes from the diagnosis functions; small converters bring
 * the rows into the form those functions take.
 */
#include "tfactor/report/trust.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tfactor/pipeline/diagnose.h"
#include "tfactor/report/format.h"

namespace tf::report {

namespace {

// A fraction as a whole percentage: 0.049 gives "5%", and a negative change keeps its minus. A
// missing value gives an en dash, so it cannot be mistaken for 0%.
std::string pct(const Num& v) {
  if (!finite(v)) return "\u2013";
  char b[16];
  std::snprintf(b, sizeof b, "%.0f%%", 100 * *v);
  return b;
}

// Three significant digits with the sign written for positive values too: 0.01234 gives "+0.0123".
std::string sig3(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%+.3g", v);
  return b;
}

// Converts the period rows, in their order, for effort_warnings(). A missing count becomes 0,
// while a missing effort or benchmark mean leaves the field as PeriodStats initialises it, so the
// two cases stay distinct.
std::vector<PeriodStats> stats(const Results& r) {
  std::vector<PeriodStats> p;
  for (const PeriodRow& x : r.periodstats) {
    PeriodStats s;
    s.period = x.period;
    s.samples = finite(x.samples) ? int64_t(*x.samples) : 0;
    s.records = finite(x.records) ? int64_t(*x.records) : 0;
    if (finite(x.mean_effort)) s.mean_effort = *x.mean_effort;
    if (finite(x.median_effort)) s.median_effort = *x.median_effort;
    if (finite(x.benchmark_tfactor)) s.benchmark_tfactor = *x.benchmark_tfactor;
    p.push_back(s);
  }
  return p;
}

// Returns the first row of that name, or null when there is none, which callers take as "not
// validated". The pointer leads into r.validation and holds only as long as that list is
// unchanged.
const ValRow* group(const Results& r, const char* g) {
  for (const ValRow& v : r.validation)
    if (v.group == g) return &v;
  return nullptr;
}

// Missing replicates are passed as 0 and missing rates as empty optionals, so the wording for
// incomplete rows is left to validation_verdict().
std::string verdict(const ValRow& a) {
  auto o = [](const Num& v) { return finite(v) ? std::optional<double>(*v) : std::nullopt; };
  return validation_verdict(finite(a.replicates) ? int(*a.replicates) : 0, o(a.false_trend_rate),
                            o(a.false_decline_rate), o(a.false_increase_rate), o(a.power_decline),
                            o(a.power_increase));
}

}  // namespace

// Returns indexes into r.species. An insufficient species is counted in `skipped` even if its
// slope is significant; one with a missing slope or a p of 0.05 or more is left out without being
// counted.
std::vector<size_t> steepest(const Results& r, size_t& skipped) {
  std::vector<size_t> v;
  skipped = 0;
  for (size_t i = 0; i < r.species.size(); ++i) {
    const Species& s = r.species[i];
    if (s.trend == "insufficient") {
      ++skipped;
      continue;
    }
    if (finite(s.slope) && finite(s.slope_p) && *s.slope_p < 0.05) v.push_back(i);
  }
  // The comparator may dereference the slopes because the loop admitted finite ones only; a NaN
  // would also break the ordering. Slopes 0.01, -0.04 and 0.03 come out as -0.04, 0.03, 0.01, and
  // equal sizes keep their order in the file.
  std::stable_sort(v.begin(), v.end(), [&](size_t a, size_t b) {
    return std::fabs(*r.species[a].slope) > std::fabs(*r.species[b].slope);
  });
  return v;
}

void findings(svg::Writer& w, const Results& r) {
  w.open("section", {{"id", "findings"}, {"aria-labelledby", "findings-h"}});
  w.text("h2", {{"id", "findings-h"}}, "Findings");
  size_t inc = 0, dec = 0, stab = 0, insuf = 0, none = 0;
  for (const Species& s : r.species) {
    // The last branch takes whatever text is not one of the four categories, so the five counts
    // add up to the number of species.
    if (s.trend == "increase") ++inc;
    else if (s.trend == "decrease") ++dec;
    else if (s.trend == "stable") ++stab;
    else if (s.trend == "insufficient") ++insuf;
    else ++none;
  }
  w.open("ul", {{"class", "counts"}});
  auto item = [&](const char* cls, size_t n, const std::string& what) {
    w.open("li", {{"class", cls}}).text("b", {}, std::to_string(n)).put(" " + what).close();
  };
  item("decrease", dec, "decreasing");
  item("increase", inc, "increasing");
  item("stable", stab, "stable");
  item("insufficient", insuf, "insufficient data (too few records or periods for a call)");
  if (none) item("none", none, "without a trend (no p-value could be computed)");
  w.close();
  for (const std::string& s : effort_warnings(stats(r)))
    w.text("p", {{"class", "warn"}, {"role", "note"}}, s);
  // The verdict needs the row of the group "all"; the link leads to the id that trust() gives its
  // section.
  if (const ValRow* a = group(r, "all")) {
    w.open("p", {{"class", "verdict"}}).put(verdict(*a) + ". ");
    w.text("a", {{"href", "#trust"}}, "Details").close();
  }
  size_t skipped = 0;
  std::vector<size_t> st = steepest(r, skipped);
  // One pass for each direction over the same sorted list, so the first five of a sign are its
  // steepest. The sign of the slope decides here, not the trend category.
  for (bool down : {true, false}) {
    std::vector<size_t> v;
    for (size_t i : st)
      if ((*r.species[i].slope < 0) == down && v.size() < 5) v.push_back(i);
    w.open("p", {{"class", "steep"}}).text("b", {}, down ? "Steepest declines: " : "Steepest increases: ");
    if (v.empty()) w.put("none");
    for (size_t k = 0; k < v.size(); ++k) {
      const Species& s = r.species[v[k]];
      w.put(k ? ", " : "").put(s.name + " (slope " + sig3(*s.slope) + ")");
    }
    w.close();
  }
  if (skipped)
    w.text("p", {{"class", "hint"}},
           std::to_string(skipped) + " species with insufficient data are left out of the steepest "
           "trends; see the Species table and README for the rule.");
  w.close();
}

void effort_panel(svg::Writer& w, const Results& r) {
  w.open("section", {{"id", "effort"}, {"aria-labelledby", "effort-h"}});
  w.text("h2", {{"id", "effort-h"}}, "Recording effort per period");
  // This return must come before the plots, which use front() and back() of the list.
  if (r.periodstats.empty()) {
    w.text("p", {{"class", "none"}}, "This results folder has no periods.csv.");
    return void(w.close());
  }
  w.text("p", {{"class", "hint"}},
         "The method assumes that the benchmark species are stable on average; changes in "
         "effort between periods make the trend calls less reliable (tfactor validate tells how "
         "far).");
  // The plot area runs from x = 48 to 270 and from y = 28 down to 122, that is 222 by 94; the
  // margins hold the title and the labels.
  const double W = 280, H = 150, L = 48, R = 10, T = 28, B = 122;
  // Pointers to members let one loop draw the four panels from different columns of the same rows.
  struct Panel {
    const char* id;
    const char* title;
    Num PeriodRow::*a;
    Num PeriodRow::*b;  // a second line, or nullptr
  } panels[] = {{"eff-samples", "samples with records", &PeriodRow::samples, nullptr},
                {"eff-records", "records", &PeriodRow::records, nullptr},
                {"eff-effort", "mean (line) and median effort", &PeriodRow::mean_effort,
                 &PeriodRow::median_effort},
                {"eff-bench", "benchmark species' mean factor", &PeriodRow::benchmark_tfactor, nullptr}};
  const size_t n = r.periodstats.size();
  w.open("div", {{"class", "charts small"}});
  for (const Panel& p : panels) {
    // The maximum covers both lines of a panel, so that they share one scale.
    double hi = 0;
    for (const PeriodRow& x : r.periodstats) {
      if (finite(x.*p.a)) hi = std::max(hi, *(x.*p.a));
      if (p.b && finite(x.*p.b)) hi = std::max(hi, *(x.*p.b));
    }
    // With nothing above zero the axis runs to 1, which keeps py() from dividing by zero. The top
    // then moves to the last tick, so the highest grid line lies at T.
    std::vector<double> yt = svg::ticks(0, hi > 0 ? hi : 1, 4);
    hi = yt.back();
    // With 5 periods the third is at 48 + 222 * 2 / 4 = 159. A single period is centred, since n -
    // 1 would be a zero divisor.
    auto px = [&](size_t k) { return n > 1 ? L + (W - L - R) * double(k) / double(n - 1) : (L + W - R) / 2; };
    // SVG's y grows downwards, so values are subtracted from the base line: with a top of 40, the
    // value 10 is at 122 - 10 / 40 * 94 = 98.5.
    auto py = [&](double v) { return B - v / hi * (B - T); };
    w.open("figure", {{"class", "chart"}});
    w.svg(W, H, "plot small", p.id, p.title,
          std::string(p.title) + " in each of " + std::to_string(n) + " periods, from " +
              r.periodstats.front().period + " to " + r.periodstats.back().period + ".");
    w.text("text", {{"class", "ttl"}, {"x", 8}, {"y", 16}}, p.title);
    w.open("g", {{"class", "axis"}});
    int yd = svg::tickdec(yt);
    for (double t : yt) {
      w.leaf("line", {{"class", "grid"}, {"x1", L}, {"x2", W - R}, {"y1", py(t)}, {"y2", py(t)}});
      w.text("text", {{"x", L - 4}, {"y", py(t) + 4}, {"text-anchor", "end"}}, svg::num(t, yd));
    }
    w.text("text", {{"x", px(0)}, {"y", B + 16}, {"text-anchor", "middle"}}, r.periodstats.front().period);
    if (n > 1)
      w.text("text", {{"x", px(n - 1)}, {"y", B + 16}, {"text-anchor", "middle"}}, r.periodstats.back().period);
    w.close();
    for (Num PeriodRow::*f : {p.a, p.b}) {
      if (!f) continue;
      std::string pts;
      w.open("g", {{"class", f == p.a ? "pts" : "pts second"}});
      for (size_t k = 0; k < n; ++k) {
        const Num& v = r.periodstats[k].*f;
        // A missing value adds no point, but k still advances, so the line joins the neighbours
        // across the gap at their true places.
        if (!finite(v)) continue;
        pts += (pts.empty() ? "" : " ") + svg::num(px(k)) + "," + svg::num(py(*v));
        w.open("circle", {{"class", "pt"}, {"cx", px(k)}, {"cy", py(*v)}, {"r", 2.5}});
        w.text("title", {}, r.periodstats[k].period + ": " + svg::num(*v, 4)).close();
      }
      // Points are separated by blanks, so a blank means at least two of them; a single point gets
      // its circle and no line.
      if (pts.find(' ') != std::string::npos)
        w.leaf("polyline", {{"class", f == p.a ? "ln" : "ln dash"}, {"points", pts}});
      w.close();
    }
    w.close();  // svg
    w.close();  // figure
  }
  w.close();
  w.close();
}

void trust(svg::Writer& w, const Results& r) {
  w.open("section", {{"id", "trust"}, {"aria-labelledby", "trust-h"}});
  w.text("h2", {{"id", "trust-h"}}, "How far to trust these trends");
  const ValRow* a = group(r, "all");
  // Without the overall row the section explains how to get one, and no table is written even if
  // other groups have rows.
  if (!a) {
    w.text("p", {{"class", "none"}},
           "Not validated yet. tfactor validate on this folder simulates data sets with a known "
           "truth on its own samples, weights and recording pattern, runs them through the chain "
           "and tells how often stable species get a false trend.");
    return void(w.close());
  }
  w.text("p", {{"class", "verdict"}}, verdict(*a) + ".");
  w.text("p", {{"class", "hint"}},
         "Simulated species occupy samples with their neighbourhood frequencies, samples get as many "
         "visits per period as their real records call for, and each visit detects a species with a "
         "chance of its own; a tenth of the species decline, a tenth increase, the rest stay. "
         "False trends are the stable species called increase or decrease (nominally about 5%); "
         "power is the share of changing species given the right call; changes are medians over "
         "the declining species, from the first period to the last.");
  w.open("div", {{"class", "scroll"}});
  w.open("table", {{"id", "validation"}, {"class", "vals"}});
  w.text("caption", {}, "validation.csv: one row per group of species");
  w.open("tr");
  for (const char* h : {"group", "stable species called", "false trends", "false declines",
                        "false increases", "declines found", "increases found", "true change",
                        "estimated change"})
    w.text("th", {{"scope", "col"}}, h);
  w.close();
  for (const ValRow& v : r.validation) {
    w.open("tr").text("th", {{"scope", "row"}}, v.group);
    w.text("td", {{"class", "n"}}, finite(v.stable_species) ? svg::num(*v.stable_species, 0) : "\u2013");
    for (const Num* x : {&v.false_trend_rate, &v.false_decline_rate, &v.false_increase_rate,
                         &v.power_decline, &v.power_increase, &v.true_change, &v.estimated_change})
      w.text("td", {{"class", "n"}}, pct(*x));
    w.close();
  }
  // Closes the table and its scrolling div; the section is closed next.
  w.close().close();
  w.close();
}

}  // namespace tf::report
