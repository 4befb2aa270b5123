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

// Builds the sections that writejson places at the top level of run.json. The ordered JSON type
// keeps the keys in the order they are set here, and each Few becomes its count with the first
// names kept.
ordered_json outcomejson(const Outcome& oc) {
  auto few = [](const Few& f) { return ordered_json{{"count", f.count}, {"first", f.first}}; };
  ordered_json j;
  j["numbers"] = {{"samples", oc.samples},         {"species", oc.species},
                  {"periods", oc.periods},         {"observations", oc.observations},
                  {"weights", oc.weights},         {"exclusions", oc.exclusions}};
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
  // The percentile is null when the engine gave none, so that a reader cannot take a leftover
  // number for a result.
  j["phi"] = {{"percentile", oc.haspct ? ordered_json(jfloat(oc.pct)) : ordered_json(nullptr)},
              {"target", jfloat(oc.target)},
              {"warning", oc.beware}};
  return j;
}

// Returns the lines without printing them, so that each caller can show them its own way. The
// numbers and the cleaning line are always there; most others appear only when their count is not
// zero.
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
    // A count of 7 with the names a and b kept gives "7 (a, b, ...)" when more is set, and plain
    // "7" when no names were kept.
    std::string s = std::to_string(f.count);
    if (f.first.empty()) return s;
    s += " (";
    for (size_t k = 0; k < f.first.size(); ++k) s += (k ? ", " : "") + f.first[k];
    if (more) s += ", ...";
    return s + ")";
  };
  // Fits counts of names: a count above the number of names kept means that some were left out.
  auto names = [&](const Few& f) { return fewtext(f, f.count > int64_t(f.first.size())); };
  add("Cleaning: " + std::to_string(oc.repeated_records) + " repeated records counted once" +
       (oc.training_given ? ", " + std::to_string(oc.repeated_training) + " repeated training pairs" : std::string()));
  if (oc.samples_without_location.count)
    add("  samples without a location: " + names(oc.samples_without_location) + ", " +
         plural(oc.records_without_location, "record", "records") + " dropped");
  if (oc.training_without_location)
    add("  training records without a location: " + std::to_string(oc.training_without_location));
  // The count here is of records, not of names, so it cannot tell whether names were left out;
  // five or more kept names bring the ellipsis instead.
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
  // States the limit from the settings, so the message follows when that constant changes.
  if (!oc.frequencies)
    add("Frequencies not written (more than " + std::to_string(setting::frequencies_upto) +
             " samples; --frequencies writes them)");
  // Without a percentile from the engine the whole line is left out, the warning included.
  if (oc.haspct) {
    char b[160];
    std::snprintf(b, sizeof b, "98.5 percentile of input phi %.2f, target %.2f", double(oc.pct),
                  double(oc.target));
    add(std::string(b) + (oc.beware ? "  *** BEWARE *** Target value of phi may be too small" : ""));
  }
  return lines;
}

namespace {

// The steepest significant declines and increases, five of each, as two blocks of lines.
std::vector<std::string> steepest(const std::vector<Run::Trend>& trends) {
  // Collects pointers into trends rather than copies, so the vector must not change while they are
  // in use. longterm sets "increase" or "decrease" only when it has a p-value, and that needs a
  // slope, so the slope can be read below without a check.
  auto steep = [&](bool down) {
    std::vector<const Run::Trend*> v;
    for (const auto& t : trends)
      if (t.lt.trend == (down ? "decrease" : "increase")) v.push_back(&t);
    // Puts the steepest first in either direction: declines of -0.1 and -0.3 come out as -0.3,
    // -0.1, and increases of 0.1 and 0.3 as 0.3, 0.1. Equal slopes have no fixed order.
    std::sort(v.begin(), v.end(), [&](const Run::Trend* a, const Run::Trend* b) {
      return down ? *a->lt.slope < *b->lt.slope : *a->lt.slope > *b->lt.slope;
    });
    // Cuts only after sorting, and only a longer list, because resize would fill a shorter one
    // with null pointers.
    if (v.size() > 5) v.resize(5);
    std::string s = down ? "Steepest significant declines:" : "Steepest significant increases:";
    if (v.empty()) s += " none";
    for (const Run::Trend* t : v) {
      char b[64];
      std::snprintf(b, sizeof b, " (slope %+.3g, p %.2g)", *t->lt.slope, t->lt.slope_p.value_or(NAN));
      // The species go into the same string after line breaks, so the caller prints a block with
      // one call.
      s += "\n  " + t->species + b;
    }
    return s;
  };
  return {steep(true), steep(false)};
}

}  // namespace

// Runs last, once the folder has its final name and the total time is set, because it prints both.
void summary(const Run& run) {
  run.info("");
  for (const std::string& s : summarylines(run.oc)) run.info(s);
  for (const std::string& s : steepest(run.trends)) run.info(s);
  run.info("Results in " + tk::utf8(run.out) + " (open " + tk::utf8(run.out / "report.html") +
           ")  " + secs(run.oc.seconds));
}

}  // namespace tf
