// The outcome of a run rendered once: as the sections of run.json and as the summary lines
// (the command prints them, the R package's summary() shows them).
#include "tfactor/pipeline/outcome.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tfactor/pipeline/runjson.h"
#include "tfactor/pipeline/stages.h"
#include "toolkit/platform.h"

namespace tf {

using nlohmann::ordered_json;

// ordered_json keeps its keys in the order they are added, so the order of the statements here is
// the order of the sections in the file. readoutcome looks up the same key names, so a key renamed
// here must be renamed there too. The settings, inputs, stages and seconds that readoutcome also
// needs are not set here.
ordered_json outcomejson(const Outcome& oc) {
  auto few = [](const Few& f) { return ordered_json{{"count", f.count}, {"first", f.first}}; };
  ordered_json j;
  j["numbers"] = {{"samples", oc.samples},         {"species", oc.species},
                  {"periods", oc.periods},         {"observations", oc.observations},
                  {"weights", oc.weights},         {"exclusions", oc.exclusions}};
  // These keys are written even when they are zero, because readoutcome fetches each of them with
  // at(), which throws on a missing key.
  j["cleaning"] = {{"occurrence_records", oc.occ_records},
                   {"repeated_records", oc.repeated_records},
                   {"training_records", oc.train_records},
                   {"repeated_training", oc.repeated_training},
                   {"samples_without_location", few(oc.samples_without_location)},
                   {"records_without_location", oc.records_without_location},
                   {"training_without_location", oc.training_without_location},
                   {"records_without_weights", few(oc.records_without_weights)},
                   {"weight_samples_without_records", few(oc.weight_samples_without_records)},
                   {"unknown_exclusions", few(oc.unknown_exclusions)},
                   {"coordinates_rounded", oc.coordinates_rounded}};
  // The cleaning of data as users hold it, where there is any.
  ordered_json& cl = j["cleaning"];
  // From here to the possible duplicates, a key is added only when there is something to report.
  // readoutcome takes a missing one as zero or empty.
  if (!oc.missing_values.empty()) {
    ordered_json mv = ordered_json::array();
    for (const auto& m : oc.missing_values)
      mv.push_back({{"file", m.file}, {"column", m.column}, {"count", m.count}, {"first_lines", m.lines}});
    cl["rows_with_missing_values"] = mv;
  }
  if (oc.locations_without_coordinates)
    cl["locations_without_coordinates"] = oc.locations_without_coordinates;
  if (oc.records_outside_periods) cl["records_outside_periods"] = oc.records_outside_periods;
  if (oc.location_samples_without_records.count)
    cl["location_samples_without_records"] = few(oc.location_samples_without_records);
  if (oc.training_samples_without_location.count)
    cl["training_samples_without_location"] = few(oc.training_samples_without_location);
  if (oc.possible_duplicates.count) cl["possible_duplicates"] = few(oc.possible_duplicates);
  // The reference cl must not be used below this point: ordered_json holds its members in a
  // vector, and adding a key to j may move them. A null percentile is how readoutcome learns that
  // haspct was false.
  j["phi"] = {{"percentile", oc.haspct ? ordered_json(jfloat(oc.pct)) : ordered_json(nullptr)},
              {"target", jfloat(oc.target)},
              {"warning", oc.beware},
              {"advice", oc.phi_warning}};
  j["trends"] = {{"decrease", oc.decrease},         {"stable", oc.stable},
                 {"increase", oc.increase},         {"insufficient", oc.insufficient},
                 {"no_trend", oc.notrend}};
  j["effort_warnings"] = oc.effort_warnings;
  if (!oc.notes.empty()) j["notes"] = oc.notes;
  if (!oc.warnings.empty()) j["warnings"] = oc.warnings;
  return j;
}

// Rebuilds the Outcome so that summarylines can render a finished run again. Sections bound or
// read with at() are required; those tested with contains or find, or read with value, may be
// absent and then leave a zero or empty default.
Outcome readoutcome(const ordered_json& run) {
  Outcome oc;
  const ordered_json &n = run.at("numbers"), &c = run.at("cleaning"), &p = run.at("phi"),
                     &se = run.at("settings");
  auto few = [](const ordered_json& f) {
    Few r;
    r.count = f.at("count").get<int64_t>();
    r.first = f.at("first").get<std::vector<std::string>>();
    return r;
  };
  oc.samples = n.at("samples"), oc.species = n.at("species"), oc.periods = n.at("periods");
  oc.observations = n.at("observations"), oc.weights = n.at("weights");
  oc.exclusions = n.at("exclusions");
  oc.occ_records = c.at("occurrence_records"), oc.repeated_records = c.at("repeated_records");
  oc.train_records = c.at("training_records"), oc.repeated_training = c.at("repeated_training");
  oc.samples_without_location = few(c.at("samples_without_location"));
  oc.records_without_location = c.at("records_without_location");
  oc.training_without_location = c.at("training_without_location");
  oc.records_without_weights = few(c.at("records_without_weights"));
  oc.weight_samples_without_records = few(c.at("weight_samples_without_records"));
  oc.unknown_exclusions = few(c.at("unknown_exclusions"));
  oc.coordinates_rounded = c.at("coordinates_rounded");
  // Without a percentile, pct keeps the default of Outcome, and summarylines skips the phi lines.
  oc.haspct = !p.at("percentile").is_null();
  if (oc.haspct) oc.pct = float(p.at("percentile").get<double>());
  oc.target = float(p.at("target").get<double>());
  oc.beware = p.at("warning");
  oc.phi_warning = p.value("advice", std::string());
  // The calls and effort warnings of runs that record them.
  if (run.contains("trends")) {
    // Once the section is there, all five counts are required; a partial one throws.
    const ordered_json& t = run.at("trends");
    oc.decrease = t.at("decrease"), oc.stable = t.at("stable"), oc.increase = t.at("increase");
    oc.insufficient = t.at("insufficient"), oc.notrend = t.at("no_trend");
  }
  if (run.contains("effort_warnings"))
    oc.effort_warnings = run.at("effort_warnings").get<std::vector<std::string>>();
  // The rule below compares oc.samples, so the numbers must have been read before this point.
  oc.frequencies = se.at("frequencies");
  // run.json does not say why frequencies.csv is missing: by the rule where it could be.
  oc.frequencies_rule = !oc.frequencies && oc.samples > setting::frequencies_upto;
  // Null means that the run had no training set; summarylines then leaves out the repeated
  // training pairs.
  oc.training_given = !run.at("inputs").at("training").is_null();
  oc.nearest = se.at("nearest_used"), oc.neighbours = se.at("neighbours_used");
  oc.seconds = run.at("seconds");
  // stages and stage_peaks are parallel: entry k of both belongs to the same stage, so they must
  // be filled together.
  for (const ordered_json& s : run.at("stages")) {
    oc.stages.emplace_back(s.at("name").get<std::string>(), s.at("seconds").get<double>());
    oc.stage_peaks.push_back(s.at("peak_mb").get<double>());
  }
  // Data as users hold it (absent from the folders of earlier versions).
  if (auto po = run.find("period_order"); po != run.end()) {
    oc.period_kind = po->at("kind"), oc.period_text = po->at("text");
  }
  if (auto mv = c.find("rows_with_missing_values"); mv != c.end())
    for (const ordered_json& m : *mv)
      oc.missing_values.push_back({m.at("file"), m.at("column"), m.at("count").get<int64_t>(),
                                   m.at("first_lines").get<std::vector<int64_t>>()});
  // value() falls back to zero only when the key is absent; a value of the wrong type still
  // throws.
  oc.locations_without_coordinates = c.value("locations_without_coordinates", int64_t(0));
  oc.records_outside_periods = c.value("records_outside_periods", int64_t(0));
  // few() needs both count and first, so the key is tested before it is read.
  if (c.contains("location_samples_without_records"))
    oc.location_samples_without_records = few(c.at("location_samples_without_records"));
  if (c.contains("training_samples_without_location"))
    oc.training_samples_without_location = few(c.at("training_samples_without_location"));
  if (c.contains("possible_duplicates")) oc.possible_duplicates = few(c.at("possible_duplicates"));
  if (run.contains("notes")) oc.notes = run.at("notes").get<std::vector<std::string>>();
  if (run.contains("warnings")) oc.warnings = run.at("warnings").get<std::vector<std::string>>();
  return oc;
}

// Works from the Outcome alone, so a run that has just ended and one read back by readoutcome go
// through the same code. Details with a zero count give no line; the two leading blanks set them
// under the "Cleaning:" line.
std::vector<std::string> summarylines(const Outcome& oc) {
  std::vector<std::string> lines;
  auto add = [&](const std::string& s) { lines.push_back(s); };
  add("Actual numbers: " + plural(oc.samples, "sample", "samples") + ", " +
       plural(oc.species, "species", "species") + ", " + plural(oc.periods, "period", "periods") +
       ", " + plural(oc.observations, "record", "records") + ", " +
       plural(oc.weights, "weight", "weights") + ", " +
       plural(oc.exclusions, "benchmark exclusion", "benchmark exclusions"));
  // The count and the first names; `more` when further names were not kept.
  auto fewtext = [](const Few& f, bool more) {
    // A count of 7 with the names a and b gives "7 (a, b, ...)" when more is set, "7 (a, b)" when
    // not, and plain "7" when no names were kept.
    std::string s = std::to_string(f.count);
    if (f.first.empty()) return s;
    s += " (";
    for (size_t k = 0; k < f.first.size(); ++k) s += (k ? ", " : "") + f.first[k];
    if (more) s += ", ...";
    return s + ")";
  };
  // Fits where the count is of the names themselves: more of them than were kept means that some
  // are not shown.
  auto names = [&](const Few& f) { return fewtext(f, f.count > int64_t(f.first.size())); };
  add("Cleaning: " + std::to_string(oc.repeated_records) + " repeated records counted once" +
       (oc.training_given ? ", " + std::to_string(oc.repeated_training) + " repeated training pairs" : std::string()));
  if (oc.samples_without_location.count)
    add("  samples without a location: " + names(oc.samples_without_location) + ", " +
         plural(oc.records_without_location, "record", "records") + " dropped");
  if (oc.training_without_location)
    add("  training records without a location: " + std::to_string(oc.training_without_location));
  // The count is of records but the names are of samples, so names() does not fit: 12 records of 2
  // samples would get an ellipsis though both samples are listed. The length of the list decides
  // instead, from five names on.
  if (oc.records_without_weights.count)
    add("  records of samples without weights, dropped: " +
         fewtext(oc.records_without_weights, oc.records_without_weights.first.size() >= 5));
  if (oc.weight_samples_without_records.count)
    add("  samples in the weights without records: " + names(oc.weight_samples_without_records));
  if (oc.unknown_exclusions.count)
    add("  exclusions that name no species: " + names(oc.unknown_exclusions));
  if (oc.coordinates_rounded)
    add("  coordinates rounded to fit the distance engine's fields: " +
         std::to_string(oc.coordinates_rounded));
  for (const auto& m : oc.missing_values) {
    std::string lines;
    for (int64_t l : m.lines) lines += (lines.empty() ? "" : ", ") + std::to_string(l);
    add("  rows with a missing " + m.column + " in " + m.file + ", dropped: " +
        std::to_string(m.count) + " (line" + (m.lines.size() == 1 ? " " : "s ") + lines +
        (m.count > int64_t(m.lines.size()) ? ", ..." : "") + ")");
  }
  if (oc.locations_without_coordinates)
    add("  locations with a missing x or y (no location then): " +
        std::to_string(oc.locations_without_coordinates));
  if (oc.records_outside_periods)
    add("  records outside the --periods, dropped: " + std::to_string(oc.records_outside_periods));
  if (oc.location_samples_without_records.count)
    add("  samples of the locations without records: " + names(oc.location_samples_without_records));
  if (oc.training_samples_without_location.count)
    add("  samples of the training set without a location: " +
        names(oc.training_samples_without_location));
  if (oc.possible_duplicates.count)
    add("  possible duplicates (names that differ only in case, blanks or authority; kept "
        "apart): " + names(oc.possible_duplicates));
  for (const std::string& n : oc.notes) add("Note: " + n);
  if (!oc.period_text.empty()) add("Periods: " + oc.period_text);
  for (const std::string& w : oc.warnings) add("Warning: " + w);
  if (oc.frequencies_rule)
    add("Frequencies not written (more than " + std::to_string(setting::frequencies_upto) +
             " samples; --frequencies writes them)");
  // The advice on phi is printed only beneath the percentile, so it stays out when there is no
  // percentile, even if it is set.
  if (oc.haspct) {
    char b[160];
    std::snprintf(b, sizeof b, "98.5 percentile of input phi %.2f, target %.2f", double(oc.pct),
                  double(oc.target));
    add(std::string(b));
    if (!oc.phi_warning.empty()) add(oc.phi_warning);
  }
  // These lines go out as they stand, without the "Warning: " put before oc.warnings.
  for (const std::string& w : oc.effort_warnings) add(w);
  // Printed for every outcome, zeros included; only the part on species without a trend depends on
  // its count.
  add("Long-term trends: " + std::to_string(oc.decrease) + " decreasing, " +
      std::to_string(oc.stable) + " stable, " + std::to_string(oc.increase) + " increasing, " +
      std::to_string(oc.insufficient) + " insufficient data" +
      (oc.notrend ? ", " + std::to_string(oc.notrend) + " without a trend" : std::string()));
  return lines;
}

namespace {

// The steepest significant declines and increases, five of each, as two blocks of lines.
std::vector<std::string> steepest(const std::vector<Run::Trend>& trends, int64_t insufficient) {
  // Selects by the trend text, so species called insufficient appear in neither list. A decrease
  // or increase needs a p-value, and that needs a slope, which is why the sort reads *slope
  // unchecked. The pointers refer to elements of trends, which must not change meanwhile.
  auto steep = [&](bool down) {
    std::vector<const Run::Trend*> v;
    for (const auto& t : trends)
      if (t.lt.trend == (down ? "decrease" : "increase")) v.push_back(&t);
    // Steepest first in either direction: -0.5 comes before -0.2 among declines, 0.5 before 0.2
    // among increases. Equal slopes may come in any order.
    std::sort(v.begin(), v.end(), [&](const Run::Trend* a, const Run::Trend* b) {
      return down ? *a->lt.slope < *b->lt.slope : *a->lt.slope > *b->lt.slope;
    });
    // Cut only after sorting; cutting earlier would keep the first five found, not the steepest
    // five.
    if (v.size() > 5) v.resize(5);
    std::string s = down ? "Steepest significant declines:" : "Steepest significant increases:";
    if (v.empty()) s += " none";
    for (const Run::Trend* t : v) {
      // The buffer holds only the two numbers. The species name is joined as a string, so a long
      // name is not cut short.
      char b[64];
      std::snprintf(b, sizeof b, " (slope %+.3g, p %.2g)", *t->lt.slope, t->lt.slope_p.value_or(NAN));
      s += "\n  " + t->species + b;
    }
    return s;
  };
  std::vector<std::string> v = {steep(true), steep(false)};
  // Tells the reader why a species with a steep slope may be absent from both lists.
  if (insufficient)
    v.push_back("  (" + plural(insufficient, "species", "species") +
                " with insufficient data left out of these lists)");
  return v;
}

}  // namespace

// Prints the shared summary lines, then the steepest trends. Those come from run.trends, which the
// Outcome does not hold, so they are not part of summarylines. The last line shows oc.seconds,
// which must be set before this call.
void summary(const Run& run) {
  run.info("");
  for (const std::string& s : summarylines(run.oc)) run.info(s);
  for (const std::string& s : steepest(run.trends, run.oc.insufficient)) run.info(s);
  run.info("Results in " + tk::utf8(run.out) + " (open " + tk::utf8(run.out / "report.html") +
           ")  " + secs(run.oc.seconds));
}

}  // namespace tf
