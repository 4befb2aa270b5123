#include "tfactor/pipeline/runjson.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "tfactor/pipeline/run.h"
#include "tfactor/pipeline/stages.h"
#include "toolkit/platform.h"

#ifndef CHAIN_VERSION
#define CHAIN_VERSION "0.2.0"
#endif

namespace tf {

const char* version() { return CHAIN_VERSION; }

double jfloat(float v) {
  char b[32];
  auto r = std::to_chars(b, b + sizeof b, v);
  return std::strtod(std::string(b, r.ptr).c_str(), nullptr);
}

void writejson(const Run& run) {
  const Options& o = run.o;
  const Frames& fr = run.fr;
  const Outcome& oc = run.oc;
  const float phi = run.phi, blim = run.blim;
  const bool freqs = run.freqs, pnum = run.pnum;
  const std::time_t started = run.started;
  const std::vector<std::string>& plabels = run.plabels;
  const std::filesystem::path& tmp = run.tmp;

  using nlohmann::ordered_json;
  ordered_json j;
  j["tool"] = "tfactor";
  j["version"] = version();
  j["command"] = "run";
  j["argv"] = o.argv;
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&started));
  j["started"] = when;
  j["seconds"] = std::round(oc.seconds * 1000) / 1000;
  ordered_json se;
  se["phi"] = jfloat(phi), se["benchmark"] = jfloat(blim);
  se["nearest"] = o.nearest, se["neighbours"] = o.neighbours;
  se["nearest_used"] = oc.nearest, se["neighbours_used"] = oc.neighbours;
  se["threads"] = o.threads, se["frequencies"] = freqs;
  se["columns"] = {{"sample", o.sample_col}, {"species", o.species_col},
                   {"period", o.period_col}, {"x", o.x_col}, {"y", o.y_col}};
  j["settings"] = se;
  // Size and hash of each input as it was read.
  auto input = [&](const char* role, const std::string& path, const Frame* f) -> ordered_json {
    if (f) return ordered_json{{"name", f->name}, {"bytes", nullptr}, {"sha256", nullptr}};
    if (path.empty()) return nullptr;
    const Data::Input& in = run.d.inputs.at(role);
    return ordered_json{{"name", path}, {"bytes", in.bytes}, {"sha256", in.sha256}};
  };
  j["inputs"] = {{"occurrences", input("occurrences", o.occurrences, fr.occurrences)},
                 {"locations", input("locations", o.locations, fr.locations)},
                 {"training", input("training", o.training, fr.training)},
                 {"weights", input("weights", o.weights, fr.weights)},
                 {"exclude", fr.exclude ? ordered_json{{"name", "exclude"}, {"bytes", nullptr},
                                                       {"sha256", nullptr}}
                                        : input("exclude", o.exclude, nullptr)}};
  j["periods_numeric"] = pnum;
  j["periods"] = plabels;
  j["numbers"] = {{"samples", oc.samples},         {"species", oc.species},
                  {"periods", oc.periods},         {"observations", oc.observations},
                  {"weights", oc.weights},         {"exclusions", oc.exclusions}};
  auto few = [](const Few& f) { return ordered_json{{"count", f.count}, {"first", f.first}}; };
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
  j["phi"] = {{"percentile", oc.haspct ? ordered_json(jfloat(oc.pct)) : ordered_json(nullptr)},
              {"target", jfloat(phi)},
              {"warning", oc.beware}};
  ordered_json stg = ordered_json::array();
  for (size_t k = 0; k < oc.stages.size(); ++k)
    stg.push_back({{"name", oc.stages[k].first},
                   {"seconds", std::round(oc.stages[k].second * 1000) / 1000},
                   {"peak_mb", std::round(oc.stage_peaks[k])}});
  j["stages"] = stg;
  NewFile f(tmp / "run.json");
  f.out.put(j.dump(2)), f.out.endl();
  f.out.close();
}

}  // namespace tf
