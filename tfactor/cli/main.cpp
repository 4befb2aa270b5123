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

#include "tfactor/cli/screen.h"
#include "toolkit/platform.h"
#if CHAIN_PREPARE
#include "tfactor/cli/prepare_flags.h"
#endif
#include "tfactor/report/report.h"
#include "tfactor/pipeline/run.h"
#include "tfactor/validate/validate.h"

using tf::cli::Beat;
using tf::cli::Screen;

namespace {

volatile std::sig_atomic_t stop = 0;  // set by Ctrl-C: the run ends at its next step
extern "C" void onsignal(int) { stop = 1; }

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
  // The settings from their table: the numbers, the flags, then the column names.
  auto add = [&](const tf::Setting& s) {
    std::string name = std::string("--") + s.name;
    CLI::Option* opt = tf::text(o, s) ? run->add_option(name, *tf::text(o, s), tf::help(s))
                                      : run->add_option(name, *tf::number(o, s), tf::help(s));
    if (s.shown) opt->default_str(s.def);
  };
  for (const tf::Setting* s : tf::settings())
    if (s->read != tf::Read::column) add(*s);
  run->add_flag("--frequencies", freq_on,
                "Write frequencies.csv (default: up to " +
                    std::to_string(tf::setting::frequencies_upto) + " samples)");
  run->add_flag("--no-frequencies", freq_off, "Do not write frequencies.csv");
  run->add_flag("--quiet", o.quiet, "Show errors only");
  for (const tf::Setting* s : tf::settings())
    if (s->read == tf::Read::column) add(*s);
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
  scr.stopped = &stop;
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
