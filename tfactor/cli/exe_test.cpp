// tfactor as a program: the example data under file and folder names beyond ASCII, run by
// the executable in TFACTOR (this build's, or a stand-in such as the Windows program under
// Wine), give every file of an in-process run of the same data byte for byte; run.json
// differs only in the fields of the moment (start, seconds, the command line, input names),
// and report.html, which shows them, is checked for being whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "toolkit/platform.h"
#include "tfactor/pipeline/run.h"
#include "toolkit/testrun.h"

namespace {

namespace fs = std::filesystem;
using tk::test::Scratch;
using tk::test::slurp;

// The relative paths of the files under dir.
std::set<std::string> files(const fs::path& dir) {
  std::set<std::string> s;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) s.insert(fs::relative(e.path(), dir).generic_string());
  return s;
}

// run.json without what differs from run to run.
nlohmann::json steady(const std::string& text) {
  nlohmann::json j = nlohmann::json::parse(text);
  for (const char* k : {"started", "seconds", "stages", "peak_mb", "argv"}) j.erase(k);
  for (auto& [k, v] : j["inputs"].items())
    if (v.is_object()) v.erase("name");
  return j;
}

TEST(tfactor_exe, example_under_names_beyond_ascii_equals_the_in_process_run) {
  Scratch sc;
  const std::string occ = "donn\xc3\xa9""es \xc3\xa9\xe2\x82\xac.csv";  // "données é€.csv"
  const std::string out = "r\xc3\xa9sultats \xe2\x82\xac";               // "résultats €"
  sc.write(occ, slurp(EXAMPLES "/occurrences.csv"));
  sc.write("locations.csv", slurp(EXAMPLES "/locations.csv"));
  sc.write("training.csv", slurp(EXAMPLES "/training.csv"));
  const tk::test::Run r = tk::test::run(
      "/bin/sh", sc.dir(),
      "exec " + std::string(TFACTOR) + " run --occurrences '" + occ +
          "' --locations locations.csv --training training.csv --nearest 60 --neighbours 30 "
          "--out '" + out + "'\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Results in " + out + " ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Actual numbers: 312 samples, 80 species, 8 periods, 5794 records"),
            std::string::npos) << r.out;

  tf::Options o;
  o.occurrences = sc.path(occ), o.locations = sc.path("locations.csv");
  o.training = sc.path("training.csv"), o.out = sc.path("ref");
  o.nearest = 60, o.neighbours = 30, o.quiet = true;
  tf::run(o, {});

  const fs::path got = tk::path_utf8(sc.path(out)), want = tk::path_utf8(sc.path("ref"));
  ASSERT_TRUE(fs::is_directory(got));
  const std::set<std::string> names = files(want);
  EXPECT_EQ(files(got), names);
  EXPECT_TRUE(names.count("trend.csv") && names.count("native/trends.txt"));
  for (const std::string& f : names) {
    const std::string a = slurp(tk::utf8(got / f)), b = slurp(tk::utf8(want / f));
    if (f == "run.json") {
      EXPECT_EQ(steady(a), steady(b));
    } else if (f == "report.html") {  // it shows the times and names of the run
      EXPECT_EQ(a.rfind("<!DOCTYPE html>", 0), 0u);
      EXPECT_TRUE(a.size() > 8 && a.compare(a.size() - 8, 8, "</html>\n") == 0);
    } else {
      EXPECT_TRUE(a == b) << f << " differs";
    }
  }
}

// Started from Explorer (CHAIN_OWN_CONSOLE=1 stands for a console of its own): a double click
// shows the usage and how to type a command; a records file dropped on the program runs with
// the locations file beside it into a new folder there, or is explained; each waits for Enter.
TEST(tfactor_exe, started_from_explorer) {
  Scratch sc;
  const std::string own = "CHAIN_OWN_CONSOLE=1 exec " + std::string(TFACTOR);
  const std::string wait = "\nPress Enter to close this window.\n";
  auto ends = [](const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
  };
  tk::test::Run r = tk::test::run("/bin/sh", sc.dir(), own + "\n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("run  "), std::string::npos) << r.out;  // the subcommands
  EXPECT_NE(r.out.find("open a command\nprompt in this folder"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tfactor.exe run --occurrences records.csv --locations locations.csv"),
            std::string::npos);
  EXPECT_TRUE(ends(r.out, wait)) << r.out;

  // Dropped, with the locations beside: a run into a new folder beside the records.
  const std::string dir = "my d\xc3\xa9p\xc3\xb4t";  // "my dépôt"
  std::filesystem::create_directory(tk::path_utf8(sc.path(dir)));
  sc.write(dir + "/occurrences.csv", slurp(EXAMPLES "/occurrences.csv"));
  sc.write(dir + "/locations.csv", slurp(EXAMPLES "/locations.csv"));
  for (const char* out : {"occurrences-results", "occurrences-results-2"}) {
    r = tk::test::run("/bin/sh", sc.dir(), own + " '" + dir + "/occurrences.csv'\n\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(sc.exists(dir + "/" + out + "/trend.csv")) << out << "\n" << r.out;
    EXPECT_NE(r.out.find(out + std::string("; open report.html there")), std::string::npos) << r.out;
    EXPECT_TRUE(ends(r.out, wait)) << r.out;
  }
  // Without locations beside it, or not a file: explained, nothing run.
  sc.write("alone.csv", slurp(EXAMPLES "/occurrences.csv"));
  r = tk::test::run("/bin/sh", sc.dir(), own + " alone.csv\n\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("from a file named locations.csv (or locations.txt) beside it"),
            std::string::npos) << r.out;
  EXPECT_TRUE(ends(r.out, wait)) << r.out;
  r = tk::test::run("/bin/sh", sc.dir(), own + " missing.csv\n\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.rfind("tfactor: missing.csv is not a file", 0), 0u) << r.out;
  EXPECT_FALSE(sc.exists("alone-results"));
  // Typed arguments run as they are, and then wait too.
  r = tk::test::run("/bin/sh", sc.dir(), own + " --version\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("tfactor ") + tf::version() + "\n" + wait);
  // A console shared with a command prompt: the usual usage error, no waiting.
  r = tk::test::run("/bin/sh", sc.dir(), "exec " + std::string(TFACTOR) + "\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.find("Press Enter"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("open a command"), std::string::npos) << r.out;
}

}  // namespace
