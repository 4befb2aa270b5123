// The R binding of `tfactor run`: R's data frames go in as columns of text, the engine runs
// in-process and writes its results folder, which the R side reads back. Errors come back as
// a value (so that R can stop() without a call); an interrupt becomes R's interrupt after the
// run has unwound and removed its partial folder.
#include <Rcpp.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tfactor/pipeline/outcome.h"
#include "tfactor/pipeline/run.h"
#include "tfactor/validate/validate.h"

namespace {

std::string str(SEXP x, R_xlen_t k = 0) { return Rf_translateCharUTF8(STRING_ELT(x, k)); }

SEXP get(SEXP list, const char* name) {
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  for (R_xlen_t k = 0; k < Rf_xlength(list); ++k)
    if (std::string(CHAR(STRING_ELT(names, k))) == name) return VECTOR_ELT(list, k);
  Rcpp::stop(std::string("tfactor: missing option ") + name);
}

std::string optstr(SEXP o, const char* name) { return str(get(o, name)); }
int optint(SEXP o, const char* name) { return Rf_asInteger(get(o, name)); }

std::vector<std::string> strings(SEXP x) {
  std::vector<std::string> v(size_t(Rf_xlength(x)));
  for (R_xlen_t k = 0; k < Rf_xlength(x); ++k) v[size_t(k)] = str(x, k);
  return v;
}

// A frame from list(name, columns, cells): cells is a list of character vectors.
bool frame(SEXP frames, const char* role, tf::Frame& f) {
  SEXP x = get(frames, role);
  if (Rf_isNull(x)) return false;
  f.name = str(get(x, "name"));
  f.columns = strings(get(x, "columns"));
  SEXP cells = get(x, "cells");
  for (R_xlen_t c = 0; c < Rf_xlength(cells); ++c) f.cells.push_back(strings(VECTOR_ELT(cells, c)));
  return true;
}

// Progress on R's console, redrawn in place at each new stage and at most four times a
// second within one.
struct Bar {
  bool show = false, drawn = false;
  std::string stage;
  std::chrono::steady_clock::time_point last{};
  void draw(const std::string& st, int64_t done, int64_t total) {
    if (!show) return;
    auto now = std::chrono::steady_clock::now();
    if (drawn && st == stage && now - last < std::chrono::milliseconds(250)) return;
    last = now, stage = st;
    char b[128];
    if (total > 0) {
      int w = 30, fill = int(double(done) / double(total) * w + 0.5);
      std::string bar(size_t(fill), '=');
      bar.resize(size_t(w), ' ');
      std::snprintf(b, sizeof b, "\r%-10s |%s| %3.0f%%", stage.c_str(), bar.c_str(),
                    100.0 * double(done) / double(total));
    } else {
      std::snprintf(b, sizeof b, "\r%-10s |%30s|     ", stage.c_str(), "");
    }
    REprintf("%s", b);
    R_FlushConsole();
    drawn = true;
  }
  void clear() {
    if (drawn) REprintf("\r%60s\r", ""), drawn = false;
  }
};

// One progress report from the engine, on R's thread: an interrupt the user asked for is
// noted in `interrupted` and thrown as tf::Interrupted, which unwinds the engine; else the
// bar moves.
void progress(Bar& bar, bool& interrupted, const std::string& stage, int64_t done, int64_t total) {
  try {
    Rcpp::checkUserInterrupt();
  } catch (const Rcpp::internal::InterruptedException&) {
    interrupted = true;
    throw tf::Interrupted();
  }
  bar.draw(stage, done, total);
}

// A value of the outcome's JSON in R: objects as named lists, arrays of text as character
// vectors, null as NA; whole numbers as R integers where `ints`, else as doubles (counts of
// records may pass R's integers).
SEXP rvalue(const nlohmann::ordered_json& j, bool ints) {
  if (j.is_object()) {
    Rcpp::List l;
    Rcpp::CharacterVector n;
    for (auto& [k, v] : j.items()) l.push_back(rvalue(v, ints)), n.push_back(k);
    l.attr("names") = n;
    return l;
  }
  if (j.is_array()) return Rcpp::wrap(j.get<std::vector<std::string>>());
  if (j.is_null()) return Rcpp::wrap(NA_REAL);
  if (j.is_boolean()) return Rcpp::wrap(j.get<bool>());
  if (j.is_string()) return Rcpp::wrap(j.get<std::string>());
  if (j.is_number_integer() && ints) return Rcpp::wrap(j.get<int>());
  return Rcpp::wrap(j.get<double>());
}

// The outcome as run.json renders it (numbers, cleaning, phi; R calls the observations
// records), its summary lines, and what the R side reports of the run.
SEXP outcome(const tf::Outcome& oc) {
  using Rcpp::Named;
  const nlohmann::ordered_json j = tf::outcomejson(oc);
  Rcpp::List numbers = rvalue(j["numbers"], true);
  Rcpp::CharacterVector nn = numbers.names();
  for (R_xlen_t k = 0; k < nn.size(); ++k)
    if (nn[k] == "observations") nn[k] = "records";
  numbers.attr("names") = nn;
  Rcpp::CharacterVector sn;
  Rcpp::NumericVector sv;
  for (const auto& [n, s] : oc.stages) sn.push_back(n), sv.push_back(s);
  sv.attr("names") = sn;
  return Rcpp::List::create(Named("numbers") = numbers, Named("cleaning") = rvalue(j["cleaning"], false),
                            Named("phi") = rvalue(j["phi"], false), Named("frequencies") = oc.frequencies,
                            Named("nearest") = oc.nearest, Named("neighbours") = oc.neighbours,
                            Named("seconds") = oc.seconds, Named("stages") = sv,
                            Named("summary") = Rcpp::wrap(tf::summarylines(oc)));
}

SEXP failure(const char* kind, const std::string& file, double line, const std::string& what) {
  return Rcpp::List::create(Rcpp::Named("kind") = kind, Rcpp::Named("file") = file,
                            Rcpp::Named("line") = line, Rcpp::Named("message") = what);
}

}  // namespace

// The run.json at `path` as tf_run's R side has it: list(command, outcome, settings, inputs),
// the outcome as the engine gave it to the run that wrote the file. Errors as for a run.
extern "C" SEXP tfactor_read_cpp(SEXP path) {
  BEGIN_RCPP
  std::ifstream in(str(path), std::ios::binary);
  if (!in) return failure("other", "", 0, "cannot open run.json");
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return failure("other", "", 0, "run.json is not JSON");
  if (j.value("command", "") != "run")
    return failure("other", "", 0, "run.json is not that of tfactor run");
  try {
    return Rcpp::List::create(Rcpp::Named("outcome") = outcome(tf::readoutcome(j)),
                              Rcpp::Named("settings") = rvalue(j.at("settings"), true),
                              Rcpp::Named("inputs") = rvalue(j.at("inputs"), false));
  } catch (const nlohmann::json::exception&) {
    return failure("other", "", 0, "run.json lacks a part of a run's record");
  }
  END_RCPP
}

// opts: named list of the settings and paths; frames: named list of frames (or NULL) and
// exclude (a character vector or NULL). Returns list(outcome, log, error).
extern "C" SEXP tfactor_run_cpp(SEXP opts, SEXP frames) {
  BEGIN_RCPP
  tf::Options o;
  o.occurrences = optstr(opts, "occurrences"), o.locations = optstr(opts, "locations");
  o.training = optstr(opts, "training"), o.weights = optstr(opts, "weights");
  o.out = optstr(opts, "out");
  for (const tf::Setting* s : tf::settings()) {  // each by its R name
    if (std::string* t = tf::text(o, *s)) *t = optstr(opts, s->key);
    else *tf::number(o, *s) = optint(opts, s->key);
  }
  o.frequencies = optint(opts, "frequencies");
  o.period_labels = strings(get(opts, "period_labels"));
  o.argv = strings(get(opts, "call"));

  tf::Frame occ, loc, train, wts;
  std::vector<std::string> excl;
  tf::Frames fr;
  if (frame(frames, "occurrences", occ)) fr.occurrences = &occ;
  if (frame(frames, "locations", loc)) fr.locations = &loc;
  if (frame(frames, "training", train)) fr.training = &train;
  if (frame(frames, "weights", wts)) fr.weights = &wts;
  SEXP ex = get(frames, "exclude");
  if (!Rf_isNull(ex)) excl = strings(ex), fr.exclude = &excl;

  std::vector<std::string> log;
  Bar bar;
  bar.show = Rf_asLogical(get(opts, "progress")) == TRUE;
  bool interrupted = false;
  tf::Console con;
  con.info = [&](const std::string& s) {  // one element per line
    size_t b = 0;
    for (size_t e; (e = s.find('\n', b)) != std::string::npos; b = e + 1) log.push_back(s.substr(b, e - b));
    log.push_back(s.substr(b));
  };
  con.progress = [&](const std::string& stage, int64_t done, int64_t total) {
    progress(bar, interrupted, stage, done, total);
  };

  Rcpp::RObject res, err;  // protected while the result list is made
  try {
    res = outcome(tf::run(o, con, fr));
  } catch (const tf::Interrupted&) {
    interrupted = true;
  } catch (const tf::UsageError& e) {
    err = failure("usage", "", 0, e.what());
  } catch (const tf::DataError& e) {
    err = failure("data", e.file, double(e.line), e.what_only);
  } catch (const std::exception& e) {
    err = failure("other", "", 0, e.what());
  }
  bar.clear();
  if (interrupted) throw Rcpp::internal::InterruptedException();
  return Rcpp::List::create(Rcpp::Named("outcome") = res, Rcpp::Named("log") = Rcpp::wrap(log),
                            Rcpp::Named("error") = err);
  END_RCPP
}

// opts: results, out, replicates, seed (text), change, threads, progress. Returns
// list(verdict, error). The replicates run on worker threads: only the calling thread
// touches R (the interrupt check and the bar).
extern "C" SEXP tfactor_validate_cpp(SEXP opts) {
  BEGIN_RCPP
  tf::ValidateOptions o;
  o.results = optstr(opts, "results"), o.out = optstr(opts, "out");
  o.replicates = optint(opts, "replicates"), o.threads = optint(opts, "threads");
  o.seed = std::stoull(optstr(opts, "seed"));
  o.change = Rf_asReal(get(opts, "change"));
  o.quiet = true;
  Bar bar;
  bar.show = Rf_asLogical(get(opts, "progress")) == TRUE;
  bool interrupted = false;
  const std::thread::id main = std::this_thread::get_id();
  tf::Console con;
  con.progress = [&](const std::string& stage, int64_t done, int64_t total) {
    if (std::this_thread::get_id() == main) progress(bar, interrupted, stage, done, total);
  };
  std::string verdict, err;
  try {
    verdict = tf::validate(o, con).verdict;
  } catch (const tf::Interrupted&) {
    interrupted = true;
  } catch (const tf::DataError& e) {
    err = e.what();
  } catch (const std::exception& e) {
    err = e.what();
  }
  bar.clear();
  if (interrupted) throw Rcpp::internal::InterruptedException();
  return Rcpp::List::create(Rcpp::Named("verdict") = verdict,
                            Rcpp::Named("error") = err.empty() ? R_NilValue : Rcpp::wrap(err));
  END_RCPP
}

// The table of settings for R, by R name: list(default, lo, hi) each, numbers as numbers
// (a bound that is not there is NA), column names as text.
extern "C" SEXP tfactor_settings_cpp() {
  BEGIN_RCPP
  Rcpp::List all;
  Rcpp::CharacterVector names;
  auto num = [](const char* t) { return *t ? std::strtod(t, nullptr) : NA_REAL; };
  for (const tf::Setting* s : tf::settings()) {
    bool number = s->read == tf::Read::real || s->read == tf::Read::count;
    Rcpp::RObject def = number ? Rcpp::RObject(Rcpp::wrap(num(s->def)))
                               : Rcpp::RObject(Rcpp::wrap(std::string(s->def)));
    all.push_back(Rcpp::List::create(Rcpp::Named("default") = def,
                                     Rcpp::Named("lo") = number ? num(s->lo) : NA_REAL,
                                     Rcpp::Named("hi") = number ? num(s->hi) : NA_REAL));
    names.push_back(s->key);
  }
  all.attr("names") = names;
  return all;
  END_RCPP
}

static const R_CallMethodDef calls[] = {
    {"tfactor_run_cpp", (DL_FUNC)&tfactor_run_cpp, 2},
    {"tfactor_validate_cpp", (DL_FUNC)&tfactor_validate_cpp, 1},
    {"tfactor_read_cpp", (DL_FUNC)&tfactor_read_cpp, 1},
    {"tfactor_settings_cpp", (DL_FUNC)&tfactor_settings_cpp, 0},
    {nullptr, nullptr, 0}};

extern "C" void R_init_tfactor(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, calls, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
