/*
 * Writes run.json, the record of a run with its settings, inputs, periods, outcome and stage
 * times. writejson builds one ordered object from the Run, hashing input files with sha256 and
 * merging in the sections from outcomejson. It has to follow results, which fills the period
 * labels, and the setting of the total time.
 */
#include "tfactor/pipeline/runjson.h"

#include <gcrypt.h>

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
// Used only when the build does not define the version itself.
#define CHAIN_VERSION "0.2.0"
#endif

namespace tf {

const char* version() { return CHAIN_VERSION; }

// Hashes the file in pieces of 1 MiB, so memory use does not grow with its size, and returns 64
// lowercase hex digits; `bytes` receives the number of bytes hashed.
std::string sha256(const std::string& path, int64_t& bytes) {
  gcry_md_hd_t h;
  if (gcry_md_open(&h, GCRY_MD_SHA256, 0) != 0) throw std::runtime_error("cannot hash");
  std::ifstream f(tk::path_utf8(path), std::ios::binary);
  std::vector<char> buf(1 << 20);
  bytes = 0;
  while (f) {
    f.read(buf.data(), std::streamsize(buf.size()));
    // The last piece is usually short and sets the stream's fail state, yet its bytes still have
    // to be hashed; the loop test ends the reading afterwards.
    std::streamsize n = f.gcount();
    if (n <= 0) break;
    gcry_md_write(h, buf.data(), size_t(n));
    bytes += n;
  }
  // The digest lies in memory owned by the handle, so it is turned into text before the handle is
  // closed.
  const unsigned char* d = gcry_md_read(h, GCRY_MD_SHA256);
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (int k = 0; k < 32; ++k) s += hex[d[k] >> 4], s += hex[d[k] & 15];
  gcry_md_close(h);
  return s;
}

// Goes through the shortest decimal text, so that 0.1f is stored as 0.1 and not as
// 0.10000000149011612, which a direct cast would give.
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
  // gmtime gives UTC, as the Z in the format promises.
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&started));
  j["started"] = when;
  j["seconds"] = std::round(oc.seconds * 1000) / 1000;
  ordered_json se;
  namespace st = setting;
  se[st::phi.key] = jfloat(phi), se[st::benchmark.key] = jfloat(blim);
  se[st::nearest.key] = o.nearest, se[st::neighbours.key] = o.neighbours;
  // Both the number asked for and the number used are kept, since rundistances lowers the latter
  // when there are too few samples.
  se[std::string(st::nearest.key) + "_used"] = oc.nearest;
  se[std::string(st::neighbours.key) + "_used"] = oc.neighbours;
  se[st::threads.key] = o.threads, se["frequencies"] = freqs;
  ordered_json cols;
  for (const Setting* s : settings())
    if (s->read == Read::column) cols[s->key] = *text(o, *s);
  se["columns"] = cols;
  j["settings"] = se;
  // A data frame has a name but no file, so its size and hash are null; an input not given is null
  // as a whole; a file is read again here to hash it.
  auto input = [&](const std::string& path, const Frame* f) -> ordered_json {
    if (f) return ordered_json{{"name", f->name}, {"bytes", nullptr}, {"sha256", nullptr}};
    if (path.empty()) return nullptr;
    int64_t bytes = 0;
    std::string h = sha256(path, bytes);
    return ordered_json{{"name", path}, {"bytes", bytes}, {"sha256", h}};
  };
  j["inputs"] = {{"occurrences", input(o.occurrences, fr.occurrences)},
                 {"locations", input(o.locations, fr.locations)},
                 {"training", input(o.training, fr.training)},
                 {"weights", input(o.weights, fr.weights)},
                 {"exclude", fr.exclude ? ordered_json{{"name", "exclude"}, {"bytes", nullptr},
                                                       {"sha256", nullptr}}
                                        : input(o.exclude, nullptr)}};
  j["periods_numeric"] = pnum;
  j["periods"] = plabels;
  // Named rather than passed straight to the loop, because items() refers to the object and would
  // outlive a temporary.
  const ordered_json outj = outcomejson(oc);
  for (auto& [k, v] : outj.items()) j[k] = v;
  ordered_json stg = ordered_json::array();
  // stages and stage_peaks run in parallel: Run::stage adds one entry to each, so one index serves
  // both.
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
