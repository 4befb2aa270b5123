// The outcome of a run as the summary lines show it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tfactor/pipeline/stages.h"
#include "toolkit/platform.h"

namespace tf {

void summary(const Run& run) {
  const Outcome& oc = run.oc;
  const Data& d = run.d;
  const float phi = run.phi;
  const bool freqs = run.freqs;
  const std::vector<Run::Trend>& trends = run.trends;
  const std::filesystem::path& out = run.out;

  // The summary.
  run.info("");
  run.info("Actual numbers: " + plural(oc.samples, "sample", "samples") + ", " +
       plural(oc.species, "species", "species") + ", " + plural(oc.periods, "period", "periods") +
       ", " + plural(oc.observations, "record", "records") + ", " +
       plural(oc.weights, "weight", "weights") + ", " +
       plural(oc.exclusions, "benchmark exclusion", "benchmark exclusions"));
  // The count and the first names; `more` when further names were not kept.
  auto fewtext = [](const Few& f, bool more) {
    std::string s = std::to_string(f.count);
    if (f.first.empty()) return s;
    s += " (";
    for (size_t k = 0; k < f.first.size(); ++k) s += (k ? ", " : "") + f.first[k];
    if (more) s += ", ...";
    return s + ")";
  };
  auto names = [&](const Few& f) { return fewtext(f, f.count > int64_t(f.first.size())); };
  run.info("Cleaning: " + std::to_string(oc.repeated_records) + " repeated records counted once" +
       (d.training_given ? ", " + std::to_string(oc.repeated_training) + " repeated training pairs" : std::string()));
  if (oc.samples_without_location.count)
    run.info("  samples without a location: " + names(oc.samples_without_location) + ", " +
         plural(oc.records_without_location, "record", "records") + " dropped");
  if (oc.training_without_location)
    run.info("  training records without a location: " + std::to_string(oc.training_without_location));
  if (oc.records_without_weights.count)
    run.info("  records of samples without weights, dropped: " +
         fewtext(oc.records_without_weights, oc.records_without_weights.first.size() >= 5));
  if (oc.weight_samples_without_records.count)
    run.info("  samples in the weights without records: " + names(oc.weight_samples_without_records));
  if (oc.unknown_exclusions.count)
    run.info("  exclusions that name no species: " + names(oc.unknown_exclusions));
  if (oc.coordinates_rounded)
    run.info("  coordinates rounded to fit the distance engine's fields: " +
         std::to_string(oc.coordinates_rounded));
  if (!freqs) run.info("Frequencies not written (more than 20000 samples; --frequencies writes them)");
  if (oc.haspct) {
    char b[160];
    std::snprintf(b, sizeof b, "98.5 percentile of input phi %.2f, target %.2f", double(oc.pct),
                  double(phi));
    run.info(std::string(b));
    if (!oc.phi_warning.empty()) run.info(oc.phi_warning);
  }
  for (const std::string& w : oc.effort_warnings) run.info(w);
  run.info("Long-term trends: " + std::to_string(oc.decrease) + " decreasing, " +
           std::to_string(oc.stable) + " stable, " + std::to_string(oc.increase) + " increasing, " +
           std::to_string(oc.insufficient) + " insufficient data" +
           (oc.notrend ? ", " + std::to_string(oc.notrend) + " without a trend" : std::string()));
  auto steep = [&](bool down) {
    std::vector<const Run::Trend*> v;
    for (const auto& t : trends)
      if (t.lt.trend == (down ? "decrease" : "increase")) v.push_back(&t);
    std::sort(v.begin(), v.end(), [&](const Run::Trend* a, const Run::Trend* b) {
      return down ? *a->lt.slope < *b->lt.slope : *a->lt.slope > *b->lt.slope;
    });
    if (v.size() > 5) v.resize(5);
    std::string s = down ? "Steepest significant declines:" : "Steepest significant increases:";
    if (v.empty()) s += " none";
    for (const Run::Trend* t : v) {
      char b[64];
      std::snprintf(b, sizeof b, " (slope %+.3g, p %.2g)", *t->lt.slope, t->lt.slope_p.value_or(NAN));
      s += "\n  " + t->species + b;
    }
    return s;
  };
  run.info(steep(true));
  run.info(steep(false));
  if (oc.insufficient)
    run.info("  (" + plural(oc.insufficient, "species", "species") +
             " with insufficient data left out of these lists)");
  run.info("Results in " + tk::utf8(out) + " (open " + tk::utf8(out / "report.html") + ")  " +
       secs(oc.seconds));
}

}  // namespace tf
