// `tfactor run`, stage by stage: the settings, the results folder, reading, codes, cleaning,
// the three engines, the result tables, run.json, the report, the summary.
#include "tfactor/pipeline/run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tfactor/input/readers.h"
#include "tfactor/output/staging.h"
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

Outcome run(const Options& o, const Console& con, const Frames& fr, Staging* into) {
  Run r(o, con, fr);
  readsettings(r);

  // The output folder: new, or an empty folder; written under a staging name and put in
  // place at the end (or staged by the caller, who made it before preparing records).
  std::unique_ptr<Staging> own;
  if (!into) own = std::make_unique<Staging>(o.out, [&](const std::string& n) { r.info(n); });
  if (!into) into = own.get();
  r.tmp = into->dir();
  // The folder as typed, or where a link as --out led.
  r.out = tk::path_utf8(o.out).lexically_normal();
  if (r.out.filename().empty()) r.out = r.out.parent_path();
  if (fs::is_symlink(r.out)) r.out = into->target();
  const fs::path& tmp = r.tmp;
  const fs::path& nat = r.nat = tmp / "native";
  std::error_code ec;
  if (!fs::create_directory(nat, ec))
    throw std::runtime_error(tk::utf8(nat) + ": cannot create the folder: " + ec.message());

  tk::Watch watch(&r.ticker, o.threads);
  resetpeak();
  tk::checkpoint("read");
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
  tk::checkpoint("write");
  r.oc.seconds = std::chrono::duration<double>(Run::clock::now() - r.t0).count();
  writejson(r);
  tk::checkpoint("report");
  write_report(tk::utf8(tmp));

  // Into place.
  if (!o.scratch.empty()) {
    fs::remove_all(tmp / tk::path_utf8(o.scratch), ec);
    if (ec) throw std::runtime_error(tk::utf8(tmp / tk::path_utf8(o.scratch)) + ": cannot remove: " + ec.message());
  }
  tk::checkpoint("commit");
  into->commit();
  summary(r);
  return r.oc;
}

}  // namespace tf
