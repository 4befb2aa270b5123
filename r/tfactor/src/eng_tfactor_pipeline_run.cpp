// `tfactor run`, stage by stage: the settings, the results folder, reading, codes, cleaning,
// the three engines, the result tables, run.json, the report, the summary.
#include "tfactor/pipeline/run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tfactor/input/readers.h"
#include "tfactor/pipeline/engines.h"
#include "tfactor/pipeline/stages.h"
#include "tfactor/report/report.h"
#include "toolkit/platform.h"
#include "toolkit/prompts.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

// The peak resident memory of the process since the last resetpeak, in MB (0 where the
// system does not tell).
double peakmb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}
// Starts a new peak from the present resident memory (Linux: clear_refs 5).
void resetpeak() {
  std::ofstream f("/proc/self/clear_refs");
  if (f) f << "5";
}

}  // namespace

std::string plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string secs(double s) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f s", s);
  return b;
}

double Run::stage(const std::string& name, clock::time_point t) {
  double s = std::chrono::duration<double>(clock::now() - t).count();
  oc.stages.emplace_back(name, s);
  oc.stage_peaks.push_back(peakmb());
  resetpeak();
  return s;
}

Outcome run(const Options& o, const Console& con, const Frames& fr) {
  Run r(o, con, fr);
  readsettings(r);

  // The output folder: new, or an empty folder; written under a temporary name beside it.
  fs::path& out = r.out;
  out = tk::path_utf8(o.out).lexically_normal();
  if (out.filename().empty()) out = out.parent_path();
  std::error_code ec;
  if (fs::exists(out, ec)) {
    if (!fs::is_directory(out) || !fs::is_empty(out))
      throw DataError(o.out, 0, "the output folder exists and is not empty");
  }
  fs::path parent = out.has_parent_path() ? out.parent_path() : fs::path(".");
  fs::create_directories(parent, ec);
  const fs::path& tmp = r.tmp = tk::newfolder(parent, "." + tk::utf8(out.filename()) + ".partial-");
  if (tmp.empty()) throw DataError(o.out, 0, "cannot create a folder beside it");
  struct Cleanup {
    fs::path p;
    bool keep = false;
    ~Cleanup() {
      std::error_code e;
      if (!keep) fs::remove_all(p, e);
    }
  } cleanup{tmp};
  const fs::path& nat = r.nat = tmp / "native";
  fs::create_directory(nat);

  tk::Watch watch(&r.ticker, o.threads);
  resetpeak();
  auto ts = Run::clock::now();
  readall(o, fr, r.d);
  r.oc.occ_records = int64_t(r.d.occ.size());
  r.ticker.stage("clean");
  codenames(r);
  clean(r, ts);
  if (!r.haveweights) rundistances(r);
  else givenweights(r);
  dropunweighted(r);
  runtrend(r);
  results(r);
  r.oc.seconds = std::chrono::duration<double>(Run::clock::now() - r.t0).count();
  writejson(r);
  write_report(tk::utf8(tmp));

  // Into place.
  if (fs::exists(out)) fs::remove(out);
  fs::rename(tmp, out);
  cleanup.keep = true;
  summary(r);
  return r.oc;
}

}  // namespace tf
