/*
 * Turns the arguments of a start into a plan: what to run, what to print around it and whether to
 * wait at the end. In a console that is not the program's own they pass through unchanged.
 * Otherwise no arguments lead to the help, a lone file is paired with its locations file and an
 * unused results folder, and the rest runs as typed. A drop that cannot run leaves argv empty and
 * the reason in before.
 */
#include "tfactor/cli/started.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "toolkit/platform.h"

namespace tf {

namespace {

namespace fs = std::filesystem;

// How to run tfactor from a command prompt, for someone who double-clicked it.
const char* const kHowTo =
    "\n"
    "tfactor is typed in a command prompt, with the names of your files. To open a command\n"
    "prompt in this folder, click the address bar of its Explorer window, type cmd and press\n"
    "Enter. Then type, for example:\n"
    "\n"
    "  tfactor.exe run --occurrences records.csv --locations locations.csv --out results\n"
    "\n"
    "or run-example.bat to run the example. You can also drop a records file (CSV) on\n"
    "tfactor.exe: when a file named locations.csv sits beside it, tfactor runs on the two\n"
    "into a new folder beside them. GUIDE.txt, beside tfactor.exe, tells more.\n";

// The locations file in folder dir: locations.csv or locations.txt, or an empty path.
fs::path locationsbeside(const fs::path& dir) {
  std::error_code ec;
  // The order decides: with both files present, the .csv is taken.
  for (const char* n : {"locations.csv", "locations.txt"})
    if (fs::is_regular_file(dir / n, ec)) return dir / n;
  return {};
}

// A new folder name beside the records: NAME-results, or NAME-results-2, -3, ...
fs::path resultsfolder(const fs::path& records) {
  std::error_code ec;
  const fs::path dir = records.parent_path();
  const std::string stem = tk::utf8(records.stem()) + "-results";
  for (int k = 1;; ++k) {
    fs::path p = dir / tk::path_utf8(k == 1 ? stem : stem + "-" + std::to_string(k));
    // symlink_status looks at the link itself, so a dangling link also counts as a taken name. For
    // records.csv the first try is records-results, the second records-results-2.
    if (!fs::exists(fs::symlink_status(p, ec))) return p;
  }
}

}  // namespace

Start started(const std::vector<std::string>& argv, bool owned) {
  Start s;
  s.argv = argv;
  if (!owned) return s;
  // Set ahead of the returns below, so the help, a refusal and a typed command all hold the window
  // open.
  s.wait = true;
  const std::string prog = argv.empty() ? "tfactor" : argv[0];
  if (argv.size() <= 1) {  // a double click: the usage, and how to type a command
    s.argv = {prog, "--help"};
    s.after = kHowTo;
    return s;
  }
  std::error_code ec;
  const std::string& a = argv[1];
  const bool named = a == "run" || a == "prepare" || a == "report" || a.rfind("-", 0) == 0;
  if (argv.size() != 2 || named) return s;  // typed arguments, run as they are
  // Made absolute so that a bare file name, too, has a parent folder to search.
  const fs::path file = fs::absolute(tk::path_utf8(a), ec);
  if (ec || !fs::is_regular_file(file, ec)) {
    s.argv.clear();
    s.before = "tfactor: " + a + " is not a file that tfactor can take as records.\n" + kHowTo;
    return s;
  }
  const fs::path loc = locationsbeside(file.parent_path());
  // A dropped locations.csv finds itself here; equivalent() compares the files, not the spelling
  // of their paths, so it is refused as its own records.
  if (loc.empty() || fs::equivalent(loc, file, ec)) {
    s.argv.clear();
    s.before = "tfactor: a records file dropped on tfactor.exe is run with the locations of its\n"
               "samples, from a file named locations.csv (or locations.txt) beside it; there is\n"
               "none beside " + tk::utf8(file) + ".\n" + kHowTo;
    return s;
  }
  const fs::path out = resultsfolder(file);
  s.argv = {prog, "run", "--occurrences", tk::utf8(file), "--locations", tk::utf8(loc),
            "--out", tk::utf8(out)};
  s.before = "tfactor run on the records of " + tk::utf8(file) + "\nwith the locations of " +
             tk::utf8(loc) + "\n";
  s.after = "\nThe results are in " + tk::utf8(out) + "; open report.html there to see them.\n";
  return s;
}

void waitenter() {
  std::fputs("\nPress Enter to close this window.\n", stdout);
  // The prompt must be out before getchar blocks.
  std::fflush(stdout);
  // Takes the whole line, not one key; the end of input also stops it, so a closed stdin cannot
  // hang the program.
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
}

}  // namespace tf
