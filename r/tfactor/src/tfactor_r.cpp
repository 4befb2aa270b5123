// The R binding of `tfactor run`: R's data frames go in as columns of text, the engine runs
// in-process and writes its results folder, which the R side reads back. Errors come back as
// a value (so that R can stop() without a call); an interrupt becomes R's interrupt after the
// run has unwound and removed its partial folder.
#include <Rcpp.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <thread>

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

SEXP few(const tf::Few& f) {
  return Rcpp::List::create(Rcpp::Named("count") = double(f.count),
                            Rcpp::Named("first") = Rcpp::wrap(f.first));
}

SEXP outcome(const tf::Outcome& oc) {
  using Rcpp::Named;
  Rcpp::List numbers = Rcpp::List::create(
      Named("samples") = oc.samples, Named("species") = oc.species,
      Named("periods") = oc.periods, Named("records") = oc.observations,
      Named("weights") = oc.weights, Named("exclusions") = oc.exclusions);
  Rcpp::List cleaning = Rcpp::List::create(
      Named("occurrence_records") = double(oc.occ_records),
      Named("repeated_records") = double(oc.repeated_records),
      Named("training_records") = double(oc.train_records),
      Named("repeated_training") = double(oc.repeated_training),
      Named("samples_without_location") = few(oc.samples_without_location),
      Named("records_without_location") = double(oc.records_without_location),
      Named("training_without_location") = double(oc.training_without_location),
      Named("records_without_weights") = few(oc.records_without_weights),
      Named("weight_samples_without_records") = few(oc.weight_samples_without_records),
      Named("unknown_exclusions") = few(oc.unknown_exclusions),
      Named("coordinates_rounded") = double(oc.coordinates_rounded));
  Rcpp::List phi = Rcpp::List::create(
      Named("percentile") = oc.haspct ? double(oc.pct) : NA_REAL,
      Named("target") = double(oc.target), Named("warning") = oc.beware);
  Rcpp::CharacterVector sn;
  Rcpp::NumericVector sv;
  for (const auto& [n, s] : oc.stages) sn.push_back(n), sv.push_back(s);
  sv.attr("names") = sn;
  return Rcpp::List::create(Named("numbers") = numbers, Named("cleaning") = cleaning,
                            Named("phi") = phi, Named("frequencies") = oc.frequencies,
                            Named("nearest") = oc.nearest, Named("neighbours") = oc.neighbours,
                            Named("seconds") = oc.seconds, Named("stages") = sv);
}

SEXP failure(const char* kind, const std::string& file, double line, const std::string& what) {
  return Rcpp::List::create(Rcpp::Named("kind") = kind, Rcpp::Named("file") = file,
                            Rcpp::Named("line") = line, Rcpp::Named("message") = what);
}

}  // namespace

// opts: named list of the settings and paths; frames: named list of frames (or NULL) and
// exclude (a character vector or NULL). Returns list(outcome, log, error).
extern "C" SEXP tfactor_run_cpp(SEXP opts, SEXP frames) {
  BEGIN_RCPP
  tf::Options o;
  o.occurrences = optstr(opts, "occurrences"), o.locations = optstr(opts, "locations");
  o.training = optstr(opts, "training"), o.weights = optstr(opts, "weights");
  o.out = optstr(opts, "out");
  o.phi = optstr(opts, "phi"), o.benchmark = optstr(opts, "benchmark");
  o.nearest = optint(opts, "nearest"), o.neighbours = optint(opts, "neighbours");
  o.threads = optint(opts, "threads"), o.frequencies = optint(opts, "frequencies");
  o.min_records = optint(opts, "min_records");
  o.sample_col = optstr(opts, "sample"), o.species_col = optstr(opts, "species");
  o.period_col = optstr(opts, "period"), o.x_col = optstr(opts, "x"), o.y_col = optstr(opts, "y");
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
    try {
      Rcpp::checkUserInterrupt();
    } catch (const Rcpp::internal::InterruptedException&) {
      interrupted = true;
      throw tf::Interrupted();
    }
    bar.draw(stage, done, total);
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
    if (std::this_thread::get_id() != main) return;
    try {
      Rcpp::checkUserInterrupt();
    } catch (const Rcpp::internal::InterruptedException&) {
      interrupted = true;
      throw tf::Interrupted();
    }
    bar.draw(stage, done, total);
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

static const R_CallMethodDef calls[] = {
    {"tfactor_run_cpp", (DL_FUNC)&tfactor_run_cpp, 2},
    {"tfactor_validate_cpp", (DL_FUNC)&tfactor_validate_cpp, 1},
    {nullptr, nullptr, 0}};

extern "C" void R_init_tfactor(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, calls, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
