// Data as users hold it, through the tfactor command: other encodings, decimal commas,
// missing values, other forms of the same names and columns give the results of the plain
// UTF-8 file; periods of every kind are ordered by what they are; what cannot be read is
// refused before any stage with one line naming the file, and leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "toolkit/testrun.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tk::test::Scratch;
using tk::test::slurp;

const std::string kDir = AWKWARD;  // the fixtures
const std::string kBase = "--locations " + kDir + "/loc.csv --nearest 8 --neighbours 5";
// The same with the locations in Latin-1 (the same bytes in Windows-1252).
const std::string kLatin = "--locations " + kDir + "/loc-latin1.csv --nearest 8 --neighbours 5";
const char* const kTables[] = {"trend.csv", "longterm.csv", "samples.csv", "effort.csv",
                               "weights.csv", "locations.csv"};

tk::test::Run tfactor(const Scratch& sc, const std::string& args) {
  return tk::test::run("/bin/sh", sc.dir(), "exec " + std::string(TFACTOR) + " " + args + "\n");
}

std::string replaced(std::string s, const std::string& a, const std::string& b) {
  for (size_t at = 0; (at = s.find(a, at)) != std::string::npos; at += b.size()) s.replace(at, a.size(), b);
  return s;
}

// The base file with each period label (the last field) mapped by f (row number, label).
std::string periods_mapped(std::function<std::string(int, const std::string&)> f) {
  std::string in = slurp(kDir + "/occ.csv"), out;
  size_t b = 0;
  for (int row = 0; b < in.size(); ++row) {
    size_t e = in.find('\n', b), c = in.rfind(',', e);
    out += in.substr(b, c + 1 - b) + (row == 0 ? "period" : f(row, in.substr(c + 1, e - c - 1))) + "\n";
    b = e + 1;
  }
  return out;
}

// A run of the base data, for comparison, in sc/base.
void base(const Scratch& sc, const std::string& occ = kDir + "/occ.csv", const std::string& more = "") {
  auto r = tfactor(sc, "run --occurrences " + occ + " " + kBase + " " + more + " --out base");
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(awkward, other_forms_of_the_same_data_give_the_same_results) {
  const std::string occ = slurp(kDir + "/occ.csv");
  const std::string nfd = replaced(replaced(replaced(occ, "\xC3\xAA", "e\xCC\x82"), "\xC3\xBC", "u\xCC\x88"),
                                   "\xC3\xB1", "n\xCC\x83");
  struct Case {
    const char* label;
    std::string file;  // written to the scratch folder when set, as occ.csv
    std::string args;  // after run
    std::string from = "", to = "";  // the base results with from replaced by to
  };
  const std::string a = "--occurrences " + kDir + "/";
  const std::vector<Case> cases = {
      {"latin-1 with --encoding latin1", "", a + "occ-latin1.csv --encoding latin1 " + kLatin},
      {"cp1252 with --encoding cp1252", "", a + "occ-cp1252.csv --encoding CP1252 " + kLatin,
       "Acer campestre", "Acer campestre \xE2\x80\x9C\xC5\x93\xE2\x80\x9D"},
      {"utf-16 with its mark", "", a + "occ-utf16.csv " + kBase},
      {"utf-16 whatever --encoding says", "", a + "occ-utf16.csv --encoding latin1 " + kLatin},
      {"decimal commas in a semicolon file", "",
       a + "occ.csv --locations " + kDir + "/loc-decimal-comma.csv --nearest 8 --neighbours 5"},
      {"every missing-value spelling in each column", "", a + "occ-missing.csv " + kBase},
      {"names in NFD, locations in NFC", nfd, "--occurrences occ.csv " + kBase},
      {"a header with blanks and capitals", replaced(occ, "sample,species,period", " Sample ,SPECIES,period"),
       "--occurrences occ.csv " + kBase},
      {"columns of one file", replaced(occ, "sample,species,period", "site,taxon,year"),
       "--occurrences occ.csv --occurrences-cols sample=site,species=taxon,period=year " + kBase},
  };
  Scratch sc;
  base(sc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (!c.file.empty()) sc.write("occ.csv", c.file);
    fs::remove_all(sc.path("res"));
    auto r = tfactor(sc, "run " + c.args + " --out res");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* t : kTables) {
      std::string want = sc.read(std::string("base/") + t);
      if (!c.from.empty()) want = replaced(want, c.from, c.to);
      EXPECT_TRUE(sc.read(std::string("res/") + t) == want) << t;
    }
  }
  // The rows dropped for missing values are counted per column, with their first lines.
  json j = json::parse(sc.read("res/run.json"));
  ASSERT_FALSE(j.contains(json::json_pointer("/cleaning/rows_with_missing_values")));
  fs::remove_all(sc.path("res"));
  ASSERT_EQ(tfactor(sc, "run " + a + "occ-missing.csv " + kBase + " --out res").status, 0);
  j = json::parse(sc.read("res/run.json"));
  const json& mv = j["cleaning"]["rows_with_missing_values"];
  ASSERT_EQ(mv.size(), 3u);
  const char* cols[] = {"sample", "species", "period"};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(mv[k]["column"], cols[k]);
    EXPECT_EQ(mv[k]["count"], 8);
    EXPECT_EQ(mv[k]["first_lines"], json::array({199 + 8 * k, 200 + 8 * k, 201 + 8 * k, 202 + 8 * k,
                                                 203 + 8 * k}));
  }
  // run.json's sizes and hashes of the inputs are of their bytes as they are, before decoding.
  for (const char* f : {"occ-utf16.csv", "occ-latin1.csv"}) {
    SCOPED_TRACE(f);
    const std::string path = kDir + "/" + f;
    fs::remove_all(sc.path("res"));
    ASSERT_EQ(tfactor(sc, "run --occurrences " + path + " --encoding latin1 " + kLatin + " --out res").status, 0);
    const json in = json::parse(sc.read("res/run.json"))["inputs"]["occurrences"];
    EXPECT_EQ(in["bytes"], fs::file_size(path));
    EXPECT_EQ(in["sha256"], tk::test::run("/bin/sh", sc.dir(), "exec sha256sum < " + path + "\n").out.substr(0, 64));
  }
}

TEST(awkward, periods_are_ordered_by_what_they_are) {
  const std::vector<std::string> years = {"1990", "1995", "2000", "2005"};
  auto each = [&](std::vector<std::string> to) {
    return [=](int, const std::string& y) {
      for (size_t k = 0; k < years.size(); ++k)
        if (y == years[k]) return to[k];
      return y;
    };
  };
  using Map = std::function<std::string(int, const std::string&)>;
  struct Case {
    const char* label;
    Map map;                        // the base file's years to these periods (none: as they are)
    std::string args;
    std::vector<std::string> want;  // the periods of run.json, in order
    const char* kind;
    Map slope;  // numbers with the same values on the slope's axis: the same longterm.csv
  };
  const std::vector<Case> cases = {
      {"weeks: negative and decimal, by value", each({"-4", "-1", "0.1", "12"}), "",
       {"-4", "-1", "0.1", "12"}, "numeric", nullptr},
      {"equal values are one period, as first seen",
       [&](int row, const std::string& y) {
         const char* zero[] = {"0", "+0", "-0", "0.00"};
         return y == "1990" ? std::string(zero[row % 4]) : each({"", "1", "2", "3"})(row, y);
       },
       "", {"+0", "1", "2", "3"}, "numeric", each({"0", "1", "2", "3"})},
      {"20 digits, by value",
       each({"-100000000000000000000", "99999999999999999999", "100000000000000000000",
             "100000000000000000001"}),
       "",
       {"-100000000000000000000", "99999999999999999999", "100000000000000000000",
        "100000000000000000001"},
       "numeric", nullptr},
      {"ISO dates: the slope per year", each({"1990-01-01", "1995-01-01", "2000-01-01", "2005-01-01"}),
       "", {"1990-01-01", "1995-01-01", "2000-01-01", "2005-01-01"}, "date", each(years)},
      {"year-months: the slope per year", each({"1990-01", "1995-07", "2000-01", "2005-07"}), "",
       {"1990-01", "1995-07", "2000-01", "2005-07"}, "year-month",
       each({"1990", "1995.5", "2000", "2005.5"})},
      {"text in the order given", each({"early", "mid", "late", "latest"}),
       "--period-order early,mid,late,latest", {"early", "mid", "late", "latest"}, "given",
       each({"1", "2", "3", "4"})},
      {"years binned by --periods: the slope at the ranges' midpoints", nullptr,
       "--periods 1990-1999,2000-2009", {"1990-1999", "2000-2009"}, "ranges",
       each({"1994.5", "1994.5", "2004.5", "2004.5"})},
  };
  // The factors of trend.csv (species and factor), in file order.
  auto factors = [](const std::string& t) {
    std::vector<std::string> v;
    for (size_t b = t.find('\n') + 1; b < t.size();) {
      size_t e = t.find('\n', b);
      std::string line = t.substr(b, e - b);
      size_t c1 = line.find(','), c2 = line.find(',', c1 + 1), c3 = line.find(',', c2 + 1);
      v.push_back(line.substr(0, c1) + " " + line.substr(c2 + 1, c3 - c2 - 1));
      b = e + 1;
    }
    return v;
  };
  Scratch years_run;
  base(years_run);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch sc;
    sc.write("occ.csv", c.map ? periods_mapped(c.map) : slurp(kDir + "/occ.csv"));
    auto r = tfactor(sc, "run --occurrences occ.csv " + kBase + " " + c.args + " --out res");
    ASSERT_EQ(r.status, 0) << r.err;
    json j = json::parse(sc.read("res/run.json"));
    EXPECT_EQ(j["periods"].get<std::vector<std::string>>(), c.want);
    EXPECT_EQ(j["period_order"]["kind"], c.kind);
    EXPECT_NE(r.out.find("Periods: "), std::string::npos);
    // Periods in the years' order give the years' factors (binned ones: fewer, so not these).
    if (c.map) {
      EXPECT_EQ(factors(sc.read("res/trend.csv")), factors(years_run.read("base/trend.csv")));
    }
    if (c.slope) {
      sc.write("b.csv", periods_mapped(c.slope));
      base(sc, "b.csv");
      EXPECT_EQ(sc.read("res/longterm.csv"), sc.read("base/longterm.csv"));
    }
  }
  // Records outside every range are dropped and counted.
  Scratch sc;
  auto r = tfactor(sc, "run --occurrences " + kDir + "/occ.csv " + kBase + " --periods 1990-1999 --out res");
  ASSERT_EQ(r.status, 0) << r.err;
  json j = json::parse(sc.read("res/run.json"));
  EXPECT_GT(j["cleaning"]["records_outside_periods"].get<int>(), 50);
  EXPECT_NE(r.out.find("records outside the --periods, dropped: "), std::string::npos);
}

TEST(awkward, names_spreadsheets_and_the_console) {
  Scratch sc;
  std::string occ = slurp(kDir + "/occ.csv");
  occ += "Forêt Müller-Peña 01,quercus  robur,1990\nForêt Müller-Peña 02,Quercus robur L.,1995\n"
         "Forêt Müller-Peña 03,Quercus robur subsp. robur,1995\n"
         "Forêt Müller-Peña 04,Hedera \x1B]0;owned\x07helix,2000\n";
  sc.write("occ.csv", occ);
  auto r = tfactor(sc, "run --occurrences occ.csv " + kBase + " --excel --out res");
  ASSERT_EQ(r.status, 0) << r.err;
  json j = json::parse(sc.read("res/run.json"));
  const json& d = j["cleaning"]["possible_duplicates"];
  EXPECT_EQ(d["count"], 2);
  EXPECT_EQ(d["first"][0].get<std::string>().rfind("Quercus robur (", 0), 0u);
  EXPECT_NE(d["first"][0].get<std::string>().find(" / quercus  robur (1)"), std::string::npos);
  EXPECT_NE(d["first"][1].get<std::string>().find(" / Quercus robur L. (1)"), std::string::npos);
  EXPECT_NE(r.out.find("possible duplicates"), std::string::npos);
  // A control character in a name is shown as an escape, never sent to the terminal.
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  // --excel: every CSV file starts with a byte-order mark; the report reads them still.
  for (const char* t : kTables) EXPECT_EQ(sc.read(std::string("res/") + t).substr(0, 3), "\xEF\xBB\xBF") << t;
  EXPECT_TRUE(sc.exists("res/report.html"));
  fs::remove_all(sc.path("res"));
  ASSERT_EQ(tfactor(sc, "run --occurrences occ.csv " + kBase + " --out res").status, 0);
  EXPECT_EQ(sc.read("res/trend.csv").substr(0, 7), "species");
}

// What cannot be read: one line naming the file (and line), the exit status, no results
// folder, no temporary folder, the inputs untouched.
TEST(awkward, refused_before_any_stage) {
  const std::string occ = slurp(kDir + "/occ.csv");
  struct Case {
    const char* label;
    std::string file;  // occ.csv in the scratch folder
    std::string args;  // after the subcommand's name, "run" first
    int status;
    std::string says;  // the last line of the error stream begins with this
  };
  const std::string run = "run --occurrences occ.csv " + kBase + " --out res";
  const std::vector<Case> cases = {
      {"latin-1 without --encoding", "", "run --occurrences " + kDir + "/occ-latin1.csv " + kBase + " --out res", 1,
       "tfactor: " + kDir + "/occ-latin1.csv:2: not UTF-8 (byte 0xEA in \"For\\xeat M\\xfcller-Pe\\xf1a 01\"); "
       "save the file as UTF-8 or give --encoding latin1"},
      {"a header only", "sample,species,period\n", run, 1,
       "tfactor: occ.csv: no usable rows (a header and no rows)"},
      {"every row with a missing species", "sample,species,period\nA,NA,1990\nB,,1995\n", run, 1,
       "tfactor: occ.csv: no usable rows (2 rows: 2 with a missing species)"},
      {"no sample with a location", "sample,species,period\nA,Aa,1990\n", run, 1,
       "tfactor: occ.csv: no usable rows (1 record read, none of a sample with a location)"},
      {"a byte-order mark inside a name", "sample,species,period\nA,Carex\xEF\xBB\xBF pendula,1990\n", run, 1,
       "tfactor: occ.csv:2: species name \"Carex\xEF\xBB\xBF pendula\" holds an invisible character "
       "(U+FEFF, a byte-order mark) at byte 6; remove it"},
      {"two columns of one name", "sample,species,period,species\nA,Aa,1990,Bb\n", run, 1,
       "tfactor: occ.csv:1: the header has two columns for \"species\""},
      {"a decimal comma in a comma file", "",
       "run --occurrences " + kDir + "/occ.csv --locations loc.csv --out res", 1,
       "tfactor: loc.csv:2: column \"x\": not a number: \"0,5\" (a decimal comma?"},
      {"a period missing from --period-order", "", run + " --period-order 1990,1995,2000", 1,
       "tfactor: occ.csv: period \"2005\" of the data is not in --period-order"},
      {"an --out that is not UTF-8", "", "run --occurrences occ.csv " + kBase + " --out r\xE9s", 2,
       "tfactor: argument 11: not UTF-8 (byte 0xE9 in \"r\\xe9s\")"},
      {"an unknown encoding", "", run + " --encoding utf-16", 2,
       "tfactor: --encoding must be utf-8, latin1 or cp1252, not \"utf-16\""},
      {"a typo of a flag", "", "run --occurences occ.csv " + kBase + " --out res", 2,
       "tfactor: The following arguments were not expected: occ.csv --occurences; did you mean "
       "--occurrences?"},
      {"no subcommand", "", "", 2, "tfactor: A subcommand is required"},
      {"an unknown subcommand", "", "runn", 2, "tfactor: unknown subcommand \"runn\"; did you mean run?"},
      {"--threads below 0", "", run + " --threads -2", 2, "tfactor: --threads must be 0 or more"},
      {"an empty --crs", "", "prepare --records occ.csv --cell 10km --periods 1990:2009:10 --crs \"\" --out res",
       2, "tfactor: --crs: give an EPSG code or a PROJ string, not nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch sc;
    sc.write("occ.csv", c.file.empty() ? occ : c.file);
    sc.write("loc.csv", "sample\tx\ty\nA\t0,5\t1\n");
    auto r = tfactor(sc, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    EXPECT_EQ(last.substr(0, c.says.size()), c.says) << r.err;
    if (!c.args.empty() && c.args != "runn") {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    } else {
      EXPECT_NE(r.err.find("Subcommands:"), std::string::npos) << r.err;  // the usage
    }
    for (const auto& e : fs::directory_iterator(sc.dir())) {
      std::string n = e.path().filename().string();
      EXPECT_TRUE(n == "occ.csv" || n == "loc.csv") << n;
    }
    EXPECT_EQ(sc.read("occ.csv"), c.file.empty() ? occ : c.file);
  }
}

}  // namespace
