// tfactor: time factors and trends from ordinary record files, in one command.
#include <CLI/CLI.hpp>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <iostream>

#include "toolkit/platform.h"
#if CHAIN_PREPARE
#include "tfactor/cli/prepare_flags.h"
#endif
#include "tfactor/report/report.h"
#include "tfactor/pipeline/run.h"
#include "tfactor/validate/validate.h"

namespace {

volatile std::sig_atomic_t stop = 0;  // set by Ctrl-C: the run ends at its next step
extern "C" void onsignal(int) { stop = 1; }

// Stage lines on standard output; a progress bar on the error stream when it is a terminal,
// redrawn in place a few times a second, else nothing between the stage lines.
// The console: result lines on the standard output, the progress bar on the error stream of
// a terminal. A beat thread redraws the bar (its elapsed time and time left) at least once a
// second while a stage runs without ticking.
struct Screen {
  bool quiet = false;
  bool tty = false;
  bool drawn = false;
  std::chrono::steady_clock::time_point last{}, begun{};
  std::string stage;
  int64_t done = 0, total = 0;  // the last tick
  std::mutex m;

  // Takes the bar away for good (the run is over).
  void clear() {
    std::lock_guard<std::mutex> l(m);
    stage.clear();
    unbar();
  }
  void unbar() {
    if (drawn) std::fputs("\r\033[K", stderr), drawn = false;
  }
  void info(const std::string& s) {
    std::lock_guard<std::mutex> l(m);
    unbar();
    std::fputs(s.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  void progress(const std::string& st, int64_t d, int64_t t) {
    if (stop) throw tf::Interrupted();
    std::lock_guard<std::mutex> l(m);
    auto now = std::chrono::steady_clock::now();
    // A new stage, or a new step of one (its count starts again): time runs from here.
    if (st != stage || t != total || d < done) stage = st, begun = now;
    done = d, total = t;
    if (quiet || !tty) return;
    if (drawn && now - last < std::chrono::milliseconds(250)) return;
    draw(now);
  }
  // The beat: redraws when nothing was drawn for most of a second.
  void beat() {
    std::lock_guard<std::mutex> l(m);
    auto now = std::chrono::steady_clock::now();
    if (quiet || !tty || stage.empty() || now - last < std::chrono::milliseconds(900)) return;
    draw(now);
  }
  void draw(std::chrono::steady_clock::time_point now) {
    last = now;
    const std::string& st = stage;
    char b[160];
    double el = std::chrono::duration<double>(now - begun).count();
    if (total > 0) {
      double share = double(done) / double(total);
      int w = 30, fill = int(share * w + 0.5);
      std::string bar(size_t(fill), '#');
      bar.resize(size_t(w), '.');
      double left = share > 0.02 ? el * (1 - share) / share : -1;
      if (left >= 0)
        std::snprintf(b, sizeof b, "\r%-10s [%s] %3.0f%%  %.0f s left\033[K", st.c_str(),
                      bar.c_str(), 100 * share, left);
      else
        std::snprintf(b, sizeof b, "\r%-10s [%s] %3.0f%%\033[K", st.c_str(), bar.c_str(),
                      100 * share);
    } else {
      std::snprintf(b, sizeof b, "\r%-10s ... %.0f s\033[K", st.c_str(), el);
    }
    std::fputs(b, stderr);
    std::fflush(stderr);
    drawn = true;
  }
};

// Calls scr.beat() every half second while it lives.
class Beat {
 public:
  explicit Beat(Screen& scr) : th_([this, &scr] {
      std::unique_lock<std::mutex> l(m_);
      while (!cv_.wait_for(l, std::chrono::milliseconds(500), [this] { return end_; })) scr.beat();
    }) {}
  ~Beat() {
    {
      std::lock_guard<std::mutex> l(m_);
      end_ = true;
    }
    cv_.notify_one();
    th_.join();
  }
  Beat(const Beat&) = delete;
  Beat& operator=(const Beat&) = delete;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool end_ = false;
  std::thread th_;
};

int fail(const std::string& what, int status) {
  std::fprintf(stderr, "tfactor: %s\n", what.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"tfactor: time factors and trends from biological records of uneven recording "
               "effort"};
  app.set_version_flag("--version", std::string("tfactor ") + tf::version());
  app.require_subcommand(1);
  tf::Options o;
  // The arguments in UTF-8 (on Windows from the wide command line), as every name is taken.
  o.argv = tk::args_utf8(argc, argv);
  std::vector<char*> args;
  for (std::string& a : o.argv) args.push_back(a.data());
  tk::utf8console();
  bool freq_on = false, freq_off = false;

  CLI::App* run = app.add_subcommand("run", "Compute time factors and trends into a results folder");
  auto* occopt =
      run->add_option("--occurrences", o.occurrences, "Records: sample, species and period columns");
  run->add_option("--locations", o.locations, "Samples with x and y (needed unless --weights)");
  run->add_option("--training", o.training, "Training set: sample and species (default: the records)");
  run->add_option("--weights", o.weights, "Weights of an earlier run (weights.csv or native file)");
  run->add_option("--exclude", o.exclude, "Species never used as benchmarks, one per line");
  run->add_option("--phi", o.phi, "Target phi, 0.50 to 0.95")->default_str("0.74");
  run->add_option("--benchmark", o.benchmark, "Benchmark limit, 0.08 to 0.5")->default_str("0.2703");
  run->add_option("--nearest", o.nearest, "Neighbours by distance")->default_val(200);
  run->add_option("--neighbours", o.neighbours, "Neighbours by similarity")->default_val(100);
  run->add_option("--threads", o.threads, "Worker threads (default: one per processor)");
  run->add_flag("--frequencies", freq_on, "Write frequencies.csv (default: up to 20000 samples)");
  run->add_flag("--no-frequencies", freq_off, "Do not write frequencies.csv");
  run->add_option("--min-records", o.min_records,
                  "Records below which a factor is flagged and a trend not called")
      ->default_val(5);
  run->add_flag("--quiet", o.quiet, "Show errors only");
  run->add_option("--sample-col", o.sample_col, "Column of sample names")->default_str("sample");
  run->add_option("--species-col", o.species_col, "Column of species names")->default_str("species");
  run->add_option("--period-col", o.period_col, "Column of periods")->default_str("period");
  run->add_option("--x-col", o.x_col, "Column of x coordinates")->default_str("x");
  run->add_option("--y-col", o.y_col, "Column of y coordinates")->default_str("y");
  run->add_option("--out", o.out, "Results folder (must not exist, or be empty)")->required();

#if CHAIN_PREPARE
  // Raw records straight into a run: prepared into a scratch folder first.
  tf::PrepareOptions runprep;
  tf::prepare_flags(*run, runprep, true);
  run->get_option("--records")->excludes(occopt);

  tf::PrepareOptions prep;
  CLI::App* prepare =
      app.add_subcommand("prepare", "Raw records (Darwin Core, grid references) to cells and periods");
  tf::prepare_flags(*prepare, prep, false);
#else
  (void)occopt;  // a build without tfactor prepare (no PROJ or libzip): run takes no --records
#endif

  tf::ValidateOptions vo;
  CLI::App* validate =
      app.add_subcommand("validate", "How far the trend calls of a results folder can be trusted");
  validate->add_option("RESULTS_DIR", vo.results, "The results folder")->required();
  validate->add_option("--replicates", vo.replicates, "Simulated data sets")->default_val(20);
  validate->add_option("--seed", vo.seed, "Seed of the simulation")->default_val(1);
  validate->add_option("--change", vo.change, "Change per period of the changing species")
      ->default_val(0.1);
  validate->add_option("--threads", vo.threads, "Replicates at once (default: one per processor)");
  validate->add_flag("--quiet", vo.quiet, "Show errors only");
  validate->add_option("--out", vo.out, "A new folder for the outputs (default: RESULTS_DIR)");

  std::string repdir;
  CLI::App* report = app.add_subcommand("report", "Write report.html of a results folder again");
  report->add_option("DIR", repdir, "The results folder")->required();

  try {
    app.parse(int(args.size()), args.data());
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return fail(e.what(), 2);
  }
  if (freq_on && freq_off) return fail("--frequencies and --no-frequencies exclude each other", 2);
  o.frequencies = freq_on ? 1 : freq_off ? 0 : -1;

  std::signal(SIGINT, onsignal);
  std::signal(SIGTERM, onsignal);
  Screen scr;
  scr.quiet = o.quiet || (*validate && vo.quiet);
  scr.tty = tk::isterminal(2);
  tf::Console con;
  con.info = [&](const std::string& s) { scr.info(s); };
  con.progress = [&](const std::string& st, int64_t d, int64_t t) { scr.progress(st, d, t); };
  Beat beat(scr);
  try {
#if CHAIN_PREPARE
    if (*prepare) tf::prepare(prep, prep.out, con);
    if (*run && !runprep.records.empty()) {
      // The records are prepared into a scratch folder; the run reads what it wrote.
      std::error_code ec;
      const std::filesystem::path tmp =
          tk::newfolder(std::filesystem::temp_directory_path(), "tfactor-prepare-");
      if (tmp.empty()) throw std::runtime_error("cannot create a scratch folder");
      struct Gone {
        std::filesystem::path p;
        ~Gone() {
          std::error_code e;
          std::filesystem::remove_all(p, e);
        }
      } gone{tmp};
      runprep.species_col = o.species_col;
      runprep.quiet = o.quiet;
      tf::prepare(runprep, (tmp / "prepared").string(), con);
      o.occurrences = (tmp / "prepared" / "occurrences.csv").string();
      o.locations = (tmp / "prepared" / "locations.csv").string();
      o.sample_col = "sample", o.species_col = "species", o.period_col = "period";
      o.x_col = "x", o.y_col = "y";
      tf::run(o, con);
      std::filesystem::copy_file(tmp / "prepared" / "prepare.json",
                                 std::filesystem::path(o.out) / "prepare.json", ec);
    } else
#endif
    if (*run) {
      tf::run(o, con);
    }
    if (*validate) tf::validate(vo, con);
    if (*report) {
      tf::write_report(repdir);
      if (!o.quiet) std::printf("Report: %s/report.html\n", repdir.c_str());
    }
    scr.clear();
    return 0;
  } catch (const tf::UsageError& e) {
    scr.clear();
    return fail(e.what(), 2);
  } catch (const tf::DataError& e) {
    scr.clear();
    return fail(e.what(), 1);
  } catch (const tf::Interrupted&) {
    scr.clear();
    return fail("interrupted; nothing was written", 130);
  } catch (const std::exception& e) {
    scr.clear();
    return fail(e.what(), 1);
  }
}
