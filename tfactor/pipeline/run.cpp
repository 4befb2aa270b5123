// `tfactor run`, stage by stage: the settings, the results folder, reading, codes, cleaning,
// the three engines, the result tables, run.json, the report, the summary.
#include "tfactor/pipeline/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

#include "tfactor/input/readers.h"
#include "tfactor/output/staging.h"
#include "tfactor/pipeline/engines.h"
#include "tfactor/pipeline/stages.h"
#include "tfactor/report/report.h"
#include "toolkit/parallel.h"
#include "toolkit/platform.h"
#include "toolkit/prompts.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

// A figure of /proc/self/status in MB (VmHWM: the peak resident memory of the process;
// VmRSS: the present one), 0 where the system does not tell.
double statusmb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(f, line))
    if (line.compare(0, n, key) == 0) return std::atof(line.c_str() + n) / 1024.0;
  return 0;
}

// The resident memory sampled every 10 ms on a thread of its own, so that each stage's peak
// is known without resetting the kernel's count, which keeps the peak of the whole run (the
// figure /usr/bin/time shows).
class Sampler {
 public:
  // The largest resident memory since the last call (or the start), in MB; the peak of the
  // process where that was reached meanwhile (a spike between samples).
  double take() {
    const double now = statusmb("VmRSS:"), hwm = statusmb("VmHWM:");
    std::lock_guard<std::mutex> l(mu_);
    double p = std::max(max_, now);
    if (hwm > hwm_) p = std::max(p, hwm);
    hwm_ = hwm, max_ = now;
    return p;
  }

 private:
  std::mutex mu_;
  double max_ = 0, hwm_ = 0;  // the largest sample since the last take; VmHWM then
  tk::Every every_{std::chrono::milliseconds(10), [this] {
                     const double now = statusmb("VmRSS:");
                     std::lock_guard<std::mutex> l(mu_);
                     max_ = std::max(max_, now);
                   }};  // last: stopped first
};

thread_local Sampler* sampler = nullptr;  // the running run's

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
  oc.stage_peaks.push_back(sampler ? sampler->take() : 0.0);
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
  Sampler sm;
  struct Bind {  // the stages' sampler while this run lives
    Bind(Sampler* s) { sampler = s; }
    ~Bind() { sampler = nullptr; }
  } bind(&sm);
  sm.take();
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
  startweights(r);
  periodcounts(r);
  runtrend(r);
  results(r);
  tk::checkpoint("write");
  r.oc.seconds = std::chrono::duration<double>(Run::clock::now() - r.t0).count();
  writejson(r);
  tk::checkpoint("report");
  // The report shows run.json as it stands; run.json is then written again with the
  // report's time in its stages and total.
  ts = Run::clock::now();
  write_report(tk::utf8(tmp));
  r.stage("report", ts);
  if (r.o.excel) excel_marks(tk::utf8(tmp));
  r.oc.seconds = std::chrono::duration<double>(Run::clock::now() - r.t0).count();
  r.oc.peak_mb = statusmb("VmHWM:");
  fs::remove(tmp / "run.json");
  writejson(r);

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
