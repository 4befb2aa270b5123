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
#include "tfactor/input/text.h"
#include "tfactor/report/report.h"
#include "tfactor/pipeline/run.h"
#include "tfactor/cli/started.h"
#include "tfactor/input/table.h"
#include "tfactor/output/staging.h"
#if CHAIN_PREPARE
#include "tfactor/prepare/download.h"
#include "tfactor/prepare/prepare.h"
#endif
#include "tfactor/validate/validate.h"

using tf::cli::Beat;
using tf::cli::Screen;

namespace {


int fail(const std::string& what, int status) {
  std::fprintf(stderr, "tfactor: %s\n", tf::escaped(what).c_str());
  return status;
}

// The message of a parse error, with the nearest known flag or subcommand for an unknown one.
std::string parse_message(const CLI::App& app, const CLI::ParseError& e) {
  std::string m = e.what();
  const CLI::App* sub = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
  std::vector<std::string> known, extra = sub ? sub->remaining() : app.remaining();
  if (sub) {
    for (const CLI::Option* opt : sub->get_options())
      for (const std::string& n : opt->get_lnames()) known.push_back("--" + n);
  } else {
    for (const CLI::App* s : app.get_subcommands({})) known.push_back(s->get_name());
    if (!extra.empty() && extra.front().rfind("-", 0) != 0)
      m = "unknown subcommand \"" + extra.front() + "\"";
  }
  for (std::string x : extra) {
    x = x.substr(0, x.find('='));
    std::string near = tf::did_you_mean(x, known);
    if (!near.empty()) return m + "; did you mean " + near + "?";
  }
  return m;
}

// A size in bytes: a whole number, with K, M or G (KiB, MiB, GiB) after it if wanted.
bool parsesize(const std::string& s, uint64_t& v) {
  size_t k = 0;
  v = 0;
  while (k < s.size() && s[k] >= '0' && s[k] <= '9') {
    if (v > (UINT64_MAX - 9) / 10) return false;
    v = v * 10 + uint64_t(s[k++] - '0');
  }
  if (k == 0) return false;
  std::string unit = s.substr(k);
  int shift = 0;
  if (unit == "K" || unit == "KiB") shift = 10;
  else if (unit == "M" || unit == "MiB") shift = 20;
  else if (unit == "G" || unit == "GiB") shift = 30;
  else if (!unit.empty()) return false;
  if (shift && v > (UINT64_MAX >> shift)) return false;
  v <<= shift;
  return v > 0;
}

// The command line's arguments (in UTF-8) parsed and run; the exit status.
int command(std::vector<std::string> argv) {
  CLI::App app{"tfactor: time factors and trends from biological records of uneven recording "
               "effort"};
  app.set_version_flag("--version", std::string("tfactor ") + tf::version());
  app.require_subcommand(1);
  tf::Options o;
  // The arguments in UTF-8 (on Windows from the wide command line), as every name is taken.
  o.argv = std::move(argv);
  std::vector<char*> args;
  for (std::string& a : o.argv) args.push_back(a.data());
  // File names, folders and every other argument are UTF-8, as the names in the files.
  for (size_t k = 1; k < o.argv.size(); ++k)
    if (auto at = tf::bad_utf8(o.argv[k])) {
      std::string m = tf::not_utf8(o.argv[k], *at);
      return fail("argument " + std::to_string(k) + ": " + m.substr(0, m.find(';')), 2);
    }
  // "--cell=" and the like: an empty value, which the parser would take from the next
  // argument instead.
  for (const std::string& a : o.argv)
    if (a.size() > 3 && a.rfind("--", 0) == 0 && a.back() == '=' && a.find('=') == a.size() - 1)
      return fail(a.substr(0, a.size() - 1) + ": no value after \"=\"", 2);
  bool freq_on = false, freq_off = false;
  std::string max_line, max_inflate;  // --max-line, --max-inflate as given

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
    if (s->read == tf::Read::real || s->read == tf::Read::count) add(*s);
  run->add_flag("--frequencies", freq_on,
                "Write frequencies.csv (default: up to " +
                    std::to_string(tf::setting::frequencies_upto) + " samples)");
  run->add_flag("--no-frequencies", freq_off, "Do not write frequencies.csv");
  run->add_flag("--quiet", o.quiet, "Show errors only");
  for (const tf::Setting* s : tf::settings())
    if (s->read == tf::Read::column) add(*s);
  for (const tf::Setting* s : tf::settings())
    if (s->read == tf::Read::text) add(*s);
  run->add_option("--out", o.out, "Results folder (must not exist, or be empty)")->required();
  run->add_flag("--excel", o.excel, "CSV results with a UTF-8 byte-order mark, for spreadsheets");
  // Bounds on what one input line, and one zipped table, may take.
  auto limits = [&](CLI::App* c) {
    c->add_option("--max-line", max_line, "Longest line of an input, as 16M or 64M")->default_str("16M");
    c->add_option("--max-inflate", max_inflate,
                  "Most bytes a zipped table may inflate to (default: its stated size, or 200 "
                  "times its packed size and at least 64M, whichever is smaller)");
  };
  limits(run);

#if CHAIN_PREPARE
  // Raw records straight into a run: prepared into a scratch folder first.
  tf::PrepareOptions runprep;
  tf::prepare_flags(*run, runprep, true);
  run->get_option("--records")->excludes(occopt);

  tf::PrepareOptions prep;
  CLI::App* prepare =
      app.add_subcommand("prepare", "Raw records (Darwin Core, grid references) to cells and periods");
  tf::prepare_flags(*prepare, prep, false);
  limits(prepare);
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
    // No subcommand, or an unknown one: the usage, with a subcommand a line.
    if (app.get_subcommands().empty()) std::fputs(app.help().c_str(), stderr);
    return fail(parse_message(app, e), 2);
  }
#if CHAIN_PREPARE
  // --periods without --records bins the periods of the records file.
  if (runprep.records.empty()) o.periods = runprep.periods, runprep.periods.clear();
#endif
  if (freq_on && freq_off) return fail("--frequencies and --no-frequencies exclude each other", 2);
  o.frequencies = freq_on ? 1 : freq_off ? 0 : -1;
  uint64_t bytes = 0;
  if (!max_line.empty()) {
    if (!parsesize(max_line, bytes) || bytes > (uint64_t(1) << 40))
      return fail("--max-line: \"" + max_line + "\" is not a size (such as 16M or 1G)", 2);
    tf::max_line() = size_t(bytes);
  }
#if CHAIN_PREPARE
  if (!max_inflate.empty()) {
    if (!parsesize(max_inflate, bytes))
      return fail("--max-inflate: \"" + max_inflate + "\" is not a size (such as 512M or 20G)", 2);
    tf::max_inflate() = bytes;
  }
#endif
  if (*report && repdir.empty()) return fail("report: the folder's name is empty", 2);

  tk::catchstops();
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
      // The records are prepared into a scratch folder inside the run's staging folder, so
      // that a stopped run leaves one thing behind, not two; the run reads what it wrote.
      if (o.out.empty()) throw tf::UsageError("--out is required");
      tf::Staging staged(o.out, [&](const std::string& n) {
        if (!o.quiet) scr.info(n);
      });
      const std::string scratch = ".prepared";
      // The prepared files are UTF-8, with the columns and periods that prepare writes.
      o.encoding = tf::setting::encoding.def;
      o.occurrences_cols.clear(), o.locations_cols.clear(), o.training_cols.clear();
      runprep.species_col = o.species_col;
      runprep.quiet = o.quiet;
      tf::prepare(runprep, staged.path(scratch), con);
      o.occurrences = staged.path(scratch + "/occurrences.csv");
      o.locations = staged.path(scratch + "/locations.csv");
      o.sample_col = "sample", o.species_col = "species", o.period_col = "period";
      o.x_col = "x", o.y_col = "y";
      o.scratch = scratch;
      {
        std::error_code ec;
        std::filesystem::copy_file(tk::path_utf8(staged.path(scratch + "/prepare.json")),
                                   staged.dir() / "prepare.json", ec);
        if (ec) throw std::runtime_error(staged.path("prepare.json") + ": cannot write: " + ec.message());
      }
      tf::run(o, con, {}, &staged);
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
  } catch (const tf::Interrupted&) {
    scr.clear();
    return fail("interrupted; nothing was written", 128 + tk::stopsignal());
  } catch (const tf::UsageError& e) {
    scr.clear();
    return fail(e.what(), 2);
  } catch (const std::exception& e) {
    scr.clear();
    // Whatever failed after a stop was asked (a write cut short, say) is the stop.
    if (tk::stopsignal()) return fail("interrupted; nothing was written", 128 + tk::stopsignal());
    return fail(e.what(), 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  tk::utf8console();
  // Started from Explorer: the usage or a dropped file's run, then a wait for Enter.
  const tf::Start st = tf::started(tk::args_utf8(argc, argv), tk::ownsconsole());
  std::fputs(st.before.c_str(), stdout);
  const int status = st.argv.empty() ? 2 : command(st.argv);
  if (status == 0) std::fputs(st.after.c_str(), stdout);
  std::fflush(stdout);
  if (st.wait) tf::waitenter();
  return status;
}
