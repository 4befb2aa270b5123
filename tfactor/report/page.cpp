// The page: the run summary, the sections the charts draw and the embedded data and script,
// assembled into one self-contained report.html.
#include "tfactor/report/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "toolkit/platform.h"
#include "tfactor/report/assets.h"
#include "tfactor/report/charts.h"
#include "tfactor/report/data.h"
#include "tfactor/output/staging.h"
#include "tfactor/report/format.h"
#include "tfactor/report/svg.h"
#include "tfactor/report/trust.h"

namespace tf {

namespace {

using nlohmann::json;
using report::Num;
using report::PlotBox;
using report::Results;
using report::Sample;
using report::Species;
using svg::esc;
using svg::num;
using namespace report;

// Everything is embedded in a <script> element: "<", ">" and "&" are written as \u escapes
// so that no text of a name can end the element or open a comment.
std::string script_json(const json& j) {
  std::string s = j.dump(-1, ' ', false, json::error_handler_t::replace), r;
  // Each escape adds five bytes, so two percent of spare room covers a text with few of them;
  // beyond that the string grows by itself.
  r.reserve(s.size() + s.size() / 50);
  for (char c : s) {
    if (c == '<')
      r += "\\u003c";
    else if (c == '>')
      r += "\\u003e";
    else if (c == '&')
      r += "\\u0026";
    else
      r += c;
  }
  return r;
}

// ---------------------------------------------------------------------------------------
// Run summary.

void row(svg::Writer& w, std::string_view k, std::string_view v) {
  w.open("tr").text("th", {{"scope", "row"}}, k).text("td", {}, v).close();
}

// Builds the cards from run.json alone. Values are fetched with at, which gives nullptr for an
// absent key, and text turns that into a dash, so a run that lacks a key still gets its card.
// Every open needs its close: the pairs of closes end a card's table and then its div, and a
// warning paragraph has to come between those two.
void summary(svg::Writer& w, const Results& r) {
  const json& j = r.run;
  w.open("section", {{"id", "summary"}, {"aria-labelledby", "summary-h"}});
  w.text("h2", {{"id", "summary-h"}}, "Run summary");
  w.open("div", {{"class", "cards"}});

  w.open("div", {{"class", "card"}}).text("h3", {}, "Inputs");
  w.open("table", {{"class", "facts"}});
  w.open("tr").text("th", {}, "file").text("th", {}, "name").text("th", {}, "bytes");
  w.text("th", {}, "SHA-256").close();
  for (const char* k : {"occurrences", "locations", "training", "weights", "exclude"}) {
    const json* f = at(j, {"inputs", k});
    w.open("tr").text("th", {{"scope", "row"}}, k);
    // A null entry and an absent one read the same. The single cell spans the name, bytes and
    // SHA-256 columns.
    if (!f || !f->is_object()) {
      w.text("td", {{"colspan", "3"}, {"class", "none"}}, "not given").close();
      continue;
    }
    // The cell shows the first twelve characters and the title holds the full hash. The dash for a
    // missing hash is shorter than that, so substr leaves it whole.
    std::string sha = text(at(*f, {"sha256"}));
    w.text("td", {{"class", "name"}}, text(at(*f, {"name"})));
    w.text("td", {{"class", "n"}}, text(at(*f, {"bytes"})));
    w.text("td", {{"class", "sha"}, {"title", sha}}, sha.substr(0, 12)).close();
  }
  w.close().close();

  w.open("div", {{"class", "card"}}).text("h3", {}, "Settings");
  w.open("table", {{"class", "facts"}});
  static const std::pair<const char*, const char*> settings[] = {
      {"phi", "target phi"},
      {"benchmark", "benchmark limit"},
      {"nearest", "neighbours by distance"},
      {"neighbours", "neighbours by similarity"},
      {"threads", "threads"},
      {"min_records", "records for a call (min_records)"},
      {"frequencies", "frequencies written"}};
  for (auto [k, label] : settings) {
    std::string v = text(at(j, {"settings", k}));
    // The numbers of neighbours are capped at the number of samples: show what was used.
    const json* used = at(j, {"settings", (std::string(k) + "_used").c_str()});
    // The suffix appears only when the two values differ: nearest 200 with nearest_used 4 reads
    // "200 (used 4)".
    if (used && !used->is_null() && text(used) != v) v += " (used " + text(used) + ")";
    // The comparison is with the bare "0", so a value that has just received a suffix keeps its
    // number.
    if (std::string(k) == "threads" && v == "0") v = "one per processor";
    row(w, label, v);
  }
  // The JSON object iterates in key order and not in the order of the file, so the row begins with
  // period, then sample, then species.
  if (const json* c = at(j, {"settings", "columns"}); c && c->is_object()) {
    std::string cols;
    for (auto it = c->begin(); it != c->end(); ++it)
      cols += (cols.empty() ? "" : ", ") + it.key() + " = " + text(&it.value());
    row(w, "columns", cols);
  }
  w.close().close();

  w.open("div", {{"class", "card"}}).text("h3", {}, "Numbers in the data");
  w.open("table", {{"class", "facts"}});
  static const std::pair<const char*, const char*> numbers[] = {
      {"samples", "samples"},      {"species", "species"},
      {"periods", "periods"},      {"observations", "observations"},
      {"weights", "weight lines"}, {"exclusions", "benchmark exclusions"}};
  for (auto [k, label] : numbers) row(w, label, text(at(j, {"numbers", k})));
  if (const json* po = at(j, {"period_order", "text"}); po && po->is_string())
    row(w, "periods taken as", po->get<std::string>());
  w.close();
  // The facts table is closed by now, so the warnings stand below it inside the card. Entries that
  // are not strings are skipped, because get<std::string> would throw on them.
  if (const json* ws = at(j, {"warnings"}); ws && ws->is_array())
    for (const json& x : *ws)
      if (x.is_string())
        w.text("p", {{"class", "warn"}, {"role", "note"}}, "Warning: " + x.get<std::string>());
  w.close();

  w.open("div", {{"class", "card"}}).text("h3", {}, "Data cleaning");
  w.open("table", {{"class", "facts"}});
  static const std::pair<const char*, const char*> cleaning[] = {
      {"occurrence_records", "occurrence records read"},
      {"repeated_records", "repeated records, counted once"},
      {"training_records", "training records read"},
      {"repeated_training", "repeated training pairs, counted once"},
      {"samples_without_location", "samples without a location"},
      {"records_without_location", "records of samples without a location, dropped"},
      {"training_without_location", "training pairs of samples without a location, dropped"},
      {"records_without_weights", "records of samples without weights, dropped"},
      {"weight_samples_without_records", "samples of the weights without records"},
      {"unknown_exclusions", "exclusions naming no species"},
      {"coordinates_rounded", "samples whose coordinates were rounded for the distance file"}};
  // Writes one row, or none when the key is absent. The value is either a plain count or an object
  // with a count and some names: a count of 1 with the names ["S4"] reads "1 (S4)", and a count of
  // 5 with only A and B listed reads "5 (A, B, ...)".
  auto cleaned = [&](const char* k, std::string_view label) {
    const json* v = at(j, {"cleaning", k});
    if (!v) return;
    std::string t;
    if (v->is_object()) {
      t = text(at(*v, {"count"}));
      const json* first = at(*v, {"first"});
      if (first && first->is_array() && !first->empty()) {
        t += " (";
        for (size_t i = 0; i < first->size(); ++i) t += (i ? ", " : "") + text(&(*first)[i]);
        // Without a count the default 0 is never more than the names listed, so the bracket closes
        // without the dots.
        t += first->size() < size_t(v->value("count", 0)) ? ", ...)" : ")";
      }
    } else {
      t = text(v);
    }
    row(w, label, t);
  };
  for (auto [k, label] : cleaning) cleaned(k, label);
  // Keys that the list above does not name still get a row after the known ones, labelled by the
  // key itself, so "empty_lines" appears as "empty lines". The none_of test keeps a known key from
  // being shown twice.
  if (const json* c = at(j, {"cleaning"}); c && c->is_object())
    for (auto it = c->begin(); it != c->end(); ++it)
      if (std::none_of(std::begin(cleaning), std::end(cleaning),
                       [&](auto& p) { return it.key() == p.first; })) {
        std::string label = it.key();
        std::replace(label.begin(), label.end(), '_', ' ');
        cleaned(it.key().c_str(), label);
      }
  w.close().close();

  w.open("div", {{"class", "card"}}).text("h3", {}, "Phi and time");
  w.open("table", {{"class", "facts"}});
  row(w, "98.5 percentile of input phi", phi(at(j, {"phi", "percentile"})));
  row(w, "target phi", phi(at(j, {"phi", "target"})));
  row(w, "run started", text(at(j, {"started"})));
  row(w, "run took", text(at(j, {"seconds"})) + " s");
  if (const json* st = at(j, {"stages"}); st && st->is_array())
    for (const json& s : *st)
      row(w, "  stage " + text(at(s, {"name"})), text(at(s, {"seconds"})) + " s");
  w.close();
  const json* warn = at(j, {"phi", "warning"});
  // The type is tested first because get<bool> throws on anything but a boolean.
  if (warn && warn->is_boolean() && warn->get<bool>())
    w.text("p", {{"class", "warn"}, {"role", "note"}},
           "Warning: the target phi " + phi(at(j, {"phi", "target"})) +
               " is below the 98.5 percentile of input phi (" + phi(at(j, {"phi", "percentile"})) +
               "); the target may be too small, as the trend program warns.");
  // Ends this card; the two closes after it end the container of the cards and the section.
  w.close();
  w.close().close();
}

// ---------------------------------------------------------------------------------------

// The data the script draws from, embedded once.
json data(const Results& r) {
  // The arrays run in parallel. Index i means the same species in species, tf, sd, n, lt and fl,
  // and index k inside tf, sd, n and fl is the position in periods and x. A species skipped in one
  // array would shift the values of those after it.
  json j;
  j["periods"] = r.periods;
  j["x"] = r.px;
  j["numeric"] = r.numeric;
  j["ptitle"] = period_title(r);
  json names = json::array(), tf = json::array(), sd = json::array(), n = json::array(),
       lt = json::array(), fl = json::array();
  for (const Species& s : r.species) {
    names.push_back(s.name);
    json a = json::array(), b = json::array(), c = json::array(), f = json::array();
    // Indexing tf, sd and count without a check relies on read_trend, which refuses a species
    // whose number of periods differs from the first one's.
    for (size_t k = 0; k < r.periods.size(); ++k) {
      a.push_back(report::to_json(s.tf[k]));
      b.push_back(report::to_json(s.sd[k]));
      c.push_back(report::to_json(s.count[k]));
      f.push_back(k < s.flag.size() ? s.flag[k] : std::string());
    }
    fl.push_back(std::move(f));
    tf.push_back(std::move(a));
    sd.push_back(std::move(b));
    n.push_back(std::move(c));
    // Three values that are not key and value pairs make a JSON array, such as [0.02, 0.04,
    // "increase"].
    lt.push_back({report::to_json(s.slope), report::to_json(s.slope_p), s.trend});
  }
  j["species"] = std::move(names);
  j["tf"] = std::move(tf);
  j["sd"] = std::move(sd);
  j["n"] = std::move(n);
  j["lt"] = std::move(lt);
  j["fl"] = std::move(fl);
  json sn = json::array(), ef = json::array();
  for (const Sample& s : r.samples) {
    // Skipping a sample here drops it from both the names and the effort, so the two arrays stay
    // in step. Their index is therefore not the index in r.samples: if the second of four samples
    // has no coordinates, the third is entry 1.
    if (!s.located) continue;
    sn.push_back(s.name);
    json e = json::array();
    for (const Num& v : s.effort) e.push_back(report::to_json(v));
    ef.push_back(std::move(e));
  }
  j["samples"] = std::move(sn);
  j["effort"] = std::move(ef);
  j["viridis"] = svg::viridis_stops();
  // The geometry is taken from PlotBox and not repeated as numbers, so a change there reaches the
  // embedded data as well.
  j["box"] = {{"w", PlotBox::w},       {"h", PlotBox::h},      {"l", PlotBox::l},
              {"r", PlotBox::r},       {"top", PlotBox::top},  {"bot", PlotBox::bot},
              {"ctop", PlotBox::ctop}, {"cbot", PlotBox::cbot}};
  return j;
}

// Assembles the document in one string that the writer w appends to. The sections are written in
// reading order, and the script comes last, when the elements and data before it are already in
// the document.
std::string page(const Results& r) {
  std::string o;
  o.reserve(1 << 20);
  svg::Writer w(o);
  // The empty fallback replaces the usual dash, so that a missing name can be tested with empty()
  // and left out of the title and the subtitle.
  std::string occ = text(at(r.run, {"inputs", "occurrences", "name"}), "");
  w.raw("<!DOCTYPE html>\n");
  w.open("html", {{"lang", "en"}});
  w.open("head");
  w.leaf("meta", {{"charset", "utf-8"}});
  w.leaf("meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}});
  w.text("title", {}, "Time factors" + (occ.empty() ? std::string() : " of " + occ));
  w.open("style").raw(report::style).close();
  w.close();
  w.open("body");
  w.open("header");
  w.text("h1", {}, "Time factors and trends");
  // Gives for example "a.csv: 4 species, 3 periods (1990 to 2010), 4 samples." The calls to front
  // and back need at least one period, which load ensures by refusing a trend.csv without rows.
  w.text("p", {{"class", "sub"}},
         (occ.empty() ? std::string("") : occ + ": ") + std::to_string(r.species.size()) +
             " species, " + std::to_string(r.periods.size()) + " periods (" + r.periods.front() +
             " to " + r.periods.back() + "), " + std::to_string(r.samples.size()) +
             " samples. Written by " + text(at(r.run, {"tool"}), "tfactor") + " " +
             text(at(r.run, {"version"}), "") + ".");
  w.open("nav", {{"aria-label", "sections"}});
  // The links keep the order in which the sections are written below, so a section that is added
  // or moved has to be changed in both places.
  for (auto [id, label] : {std::pair{"findings", "Findings"},
                           {"summary", "Run summary"},
                           {"species", "Species"},
                           {"plots", "Species plots"},
                           {"effort", "Effort"},
                           {"trust", "Trust"},
                           {"maps", "Maps"},
                           {"phi", "Input phi"}})
    w.text("a", {{"href", std::string("#") + id}}, label);
  w.close();
  w.close();
  w.open("main");
  findings(w, r);
  summary(w, r);
  species_table(w, r);
  plots(w, r);
  effort_panel(w, r);
  trust(w, r);
  maps(w, r);
  histogram(w, r);
  w.close();
  // The JSON goes in raw because browsers do not decode entities inside a script element: an
  // escaped quote would reach the parser as "&quot;". With the type application/json the browser
  // holds the text as data and does not run it.
  w.open("script", {{"type", "application/json"}, {"id", "tf-data"}})
      .raw(script_json(data(r)))
      .close();
  w.open("script").raw(report::script).close();
  w.close().close();
  o += '\n';
  return o;
}

}  // namespace

// The folder is loaded and the page is complete in memory before the output file is touched, so an
// error in the input leaves no partial report.html behind.
void write_report(const std::string& dir) {
  Results r = report::load(dir);
  std::string html = page(r);
  tk::checkpoint("report-write");
  // A text: on Windows its lines end in CR LF, as every written text does there.
  StagedFile(dir, "report.html").commit(html);
}

}  // namespace tf
