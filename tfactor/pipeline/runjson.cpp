/*
 * Gathers the settings, inputs, periods, outcome and stage timings of a run into one JSON object
 * and saves it as run.json in the folder run.tmp. The object is ordered, so keys appear in the
 * file in the order they are first assigned. The Run is read but not changed, so its settings,
 * input hashes, periods and outcome must be filled in beforehand.
 */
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
#include "tfactor/pipeline/outcome.h"
#include "tfactor/pipeline/stages.h"
#include "toolkit/platform.h"

#ifndef CHAIN_VERSION
#define CHAIN_VERSION "0.2.0"
#endif

namespace tf {

const char* version() { return CHAIN_VERSION; }

// to_chars gives the shortest decimal for the float and strtod reads that as a double, so 0.74f is
// written as 0.74 and not as about 0.74000001. The std::string adds the final null that strtod
// needs and to_chars does not write.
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
  namespace st = setting;
  se[st::phi.key] = jfloat(phi), se[st::benchmark.key] = jfloat(blim);
  se[st::nearest.key] = o.nearest, se[st::neighbours.key] = o.neighbours;
  se[std::string(st::nearest.key) + "_used"] = oc.nearest;
  se[std::string(st::neighbours.key) + "_used"] = oc.neighbours;
  se[st::threads.key] = o.threads, se["frequencies"] = freqs;
  se[st::min_records.key] = o.min_records;
  ordered_json cols;
  for (const Setting* s : settings())
    if (s->read == Read::column) cols[s->key] = *text(o, *s);
  se["columns"] = cols;
  for (const Setting* s : settings())
    if (s->read == Read::text) se[s->key] = *text(o, *s);
  j["settings"] = se;
  // Size and hash of each input as it was read.
  auto input = [&](const char* role, const std::string& path, const Frame* f) -> ordered_json {
    // A frame wins over a path; its size and hash are null.
    if (f) return ordered_json{{"name", f->name}, {"bytes", nullptr}, {"sha256", nullptr}};
    if (path.empty()) return nullptr;
    // at() throws when there is no entry under this role, so the role names passed below must
    // match the keys of d.inputs.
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
  j["period_order"] = {{"kind", oc.period_kind}, {"text", oc.period_text}};
  j["period_values"] = run.px;
  // Held in a variable because items() refers to the object it walks, which must outlive the loop.
  // Its keys land at the top level, replacing the value of any key of the same name set above.
  const ordered_json outj = outcomejson(oc);
  for (auto& [k, v] : outj.items()) j[k] = v;
  ordered_json stg = ordered_json::array();
  // stage_peaks runs parallel to stages, so both need an entry for each k.
  for (size_t k = 0; k < oc.stages.size(); ++k)
    stg.push_back({{"name", oc.stages[k].first},
                   {"seconds", std::round(oc.stages[k].second * 1000) / 1000},
                   {"peak_mb", std::round(oc.stage_peaks[k])}});
  j["stages"] = stg;
  if (oc.peak_mb > 0) j["peak_mb"] = std::round(oc.peak_mb);
  NewFile f(tmp / "run.json");
  // Every name was checked as UTF-8 when read; replace keeps the writer from ever throwing.
  f.out.put(j.dump(2, ' ', false, ordered_json::error_handler_t::replace)), f.out.endl();
  f.out.close();
}

}  // namespace tf
