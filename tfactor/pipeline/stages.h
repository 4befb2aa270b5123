// The stages of `tfactor run` and the state they hand on: the options, what was read, the
// codes of the names, the cleaned records, what the engines gave and the outcome so far.
// run.cpp calls the stages in order; each stage reads what the earlier ones left in Run.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tfactor/input/readers.h"
#include "tfactor/output/csv.h"
#include "tfactor/pipeline/byproduct.h"
#include "tfactor/pipeline/codes.h"
#include "tfactor/pipeline/diagnose.h"
#include "tfactor/pipeline/longterm.h"
#include "tfactor/pipeline/run.h"
#include "tfactor/pipeline/tidy.h"
#include "toolkit/platform.h"
#include "toolkit/progress.h"
#include "toolkit/records.h"
#include "distances/quendira.h"
#include "weights/toribald.h"

namespace tf {

// The stage receiver that turns engine progress into the console's.
class Ticker : public tk::Progress {
 public:
  Ticker(const Console& c, std::string stage) : c_(c), stage_(std::move(stage)) {}
  void tick(int64_t done, int64_t total) override {
    if (c_.progress) c_.progress(stage_, done, total);
  }
  // A new stage; a stop asked meanwhile ends the run here (tk::checkpoint, named by it).
  void stage(std::string s) {
    tk::checkpoint(s.c_str());
    stage_ = std::move(s), tick(0, 0);
  }

 private:
  const Console& c_;
  std::string stage_;
};

// "1 record", "2 records".
std::string plural(int64_t n, const char* one, const char* many);
// Seconds as the stage lines show them: "0.25 s".
std::string secs(double s);

// One run, from stage to stage.
struct Run {
  using clock = std::chrono::steady_clock;
  Run(const Options& o, const Console& con, const Frames& fr) : o(o), con(con), fr(fr) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  const Options& o;
  const Console& con;
  const Frames& fr;
  Outcome oc;
  const clock::time_point t0 = clock::now();
  const std::time_t started = std::time(nullptr);
  Ticker ticker{con, "read"};

  // The settings as read (settings.cpp).
  float phi = 0, blim = 0;   // target phi, benchmark limit
  bool haveweights = false;  // weights given: no distance and weights engines
  bool haveloc = false;      // locations given

  // The results folder and the folder it is written in first, with the engines' files.
  std::filesystem::path out, tmp, nat;

  Data d;  // everything read

  Periods per;  // the periods' order and values (codes.cpp)

  // The codes of the names (codes.cpp).
  bool pnum = false;               // every period label is a whole number
  Codes cs, csp, cp;               // samples, species, periods

  // Cleaning (clean.cpp).
  std::vector<uint8_t> placed;     // by sample: has a location, or is in the weights
  std::vector<Data::Pair> train;   // the training set, distinct and placed
  std::vector<uint32_t> excl;      // the exclusion list, by species number
  bool freqs = true;               // frequencies.csv is written

  // The engines (engines.cpp): the weights they gave or were given, the trend table.
  struct WRow {
    uint32_t s, n;  // sample and neighbour numbers
    float w;        // the engine's weight (its text is the native file's, from weighttext)
  };
  std::vector<WRow> wrows;
  std::vector<std::string> wtext;  // by row: the weight's text where the rows are not the
                                   // engine's own (given weights, or read back from the file)
  std::unique_ptr<Byproduct> weightscsv;  // weights.csv, written from the rows during the
                                          // trend stage, which then frees them
  distances::Pairs dpairs;  // the distance engine's records as numbers, for the weights engine
  weights::Lines wlines;    // the weights engine's lines as numbers, for the trend engine
  std::vector<uint8_t> inwts;  // by sample: in the weights
  struct Fac {
    std::string sp, tp;
    float tf, sd;
    int32_t cnt = 0, npos = 0, n098 = 0;  // samples with records, with a chance, at the cap
  };
  std::vector<Fac> facs;     // every row of the trend file, in its order
  std::string trendbuf;      // the rows of trend.csv as the engine writes them, flags to come
  int enginesamples = 0;     // the trend engine's samples
  std::vector<int32_t> benchmarks;  // per species (by number from 0): samples it is a benchmark at
  std::vector<float> sampef;        // period x sample (row t): the engine's sampling effort

  // The result tables (results.cpp).
  std::vector<std::string> plabels;  // the periods of the trend run, in order
  std::vector<double> px;            // their values on the slope's axis
  PeriodRecords precs;               // their records per sample
  struct Trend {
    std::string species;
    Longterm lt;
  };
  std::vector<Trend> trends;

  // A console line, unless the run is quiet.
  void info(const std::string& s) const {
    if (!o.quiet && con.info) con.info(s);
  }
  // Ends the timing of a stage begun at t: its seconds and peak memory go to the outcome.
  double stage(const std::string& name, clock::time_point t);
  // Row k's weight as the native weight file has it.
  std::string_view weighttext(size_t k, char (&buf)[8]) const;
  // The full name of a sample, species or period code; other words as they are.
  std::string_view fullname(const tk::Word& w) const;
};

// The stages, in the order run() calls them.
void readsettings(Run& r);       // settings.cpp: the options checked and read
void codenames(Run& r);          // codes.cpp: codes for every name of every kind
// clean.cpp: repeats, placement, training set, exclusions; the read stage began at ts.
void clean(Run& r, Run::clock::time_point ts);
void rundistances(Run& r);       // engines.cpp: the distance and weights engines
void givenweights(Run& r);       // engines.cpp: the weights given, as the trend engine reads them
void dropunweighted(Run& r);     // clean.cpp: records of samples the weights do not know
void startweights(Run& r);       // results.cpp: weights.csv begun on its own thread
void periodcounts(Run& r);       // results.cpp: the periods and their records per sample,
                                 // for the result tables, before the records are let go
void runtrend(Run& r);           // engines.cpp: the trend engine and its tables
void results(Run& r);            // results.cpp: longterm, locations and codes tables, and
                                 // weights.csv finished
void writejson(const Run& r);    // runjson.cpp: run.json
void summary(const Run& r);      // outcome.cpp: the summary lines

}  // namespace tf
