// tfactor run against the three programs: every variant of the same records (dialects,
// long names, repeated records, period kinds) must give native files byte-identical to
// what the programs write for the hand-coded inputs; bad inputs give one clear line, the
// right exit status and no results folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tfactor/pipeline/run.h"
#include "toolkit/testrun.h"

namespace {

namespace fs = std::filesystem;
using tk::test::Scratch;
using tk::test::slurp;

// The tests hold a run's native files against those of three separate programs started in a folder
// of their own. base() makes one data set in codes and variants() says how to spell it; the
// parameterized test writes both forms, runs both sides and compares the files. The tests on the
// example data instead copy the native inputs that the run wrote and feed those to the programs.
// Tests of exit statuses, messages and printed output start the tfactor binary through a shell,
// while the others call tf::run directly.
const char* const natives[] = {"distances.txt", "similarity.txt", "weights.txt", "trend.log",
                               "samples.txt",   "frequencies.txt", "trends.txt"};

// Runs the three programs in dir on its locations.txt, training.txt and occurrences.txt
// (and exclusions.txt when exc), with the answers tfactor gives them.
void programs(const std::string& dir, int nearest, int neighbours, bool exc) {
  // The programs run in a chain: this one writes distances.txt, the second reads it and writes
  // weights.txt, and the third reads that. A failed ASSERT_EQ leaves this function, so no program
  // is started on the output of a failed one.
  auto r = tk::test::run(QUENDIRA, dir, "locations.txt\ndistances.txt\n" + std::to_string(nearest) + "\n\n");
  ASSERT_EQ(r.status, 0) << r.err;
  r = tk::test::run(TORIBALD, dir,
                    "training.txt\ndistances.txt\nsimilarity.txt\nweights.txt\n" +
                        std::to_string(neighbours) + "\n\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Without exclusions their line stays in the answers but is empty, so the answers after it keep
  // their places.
  r = tk::test::run(VELMORAN, dir,
                    std::string("trend.log\noccurrences.txt\nweights.txt\n") +
                        (exc ? "exclusions.txt" : "") +
                        "\nsamples.txt\nfrequencies.txt\ntrends.txt\n\n\n\n");
  ASSERT_EQ(r.status, 0) << r.err;
}

// Compares with == inside EXPECT_TRUE so that a failure names the file instead of printing two
// whole files.
void samenatives(const std::string& got, const std::string& want) {
  for (const char* f : natives)
    EXPECT_TRUE(slurp(got + "/" + f) == slurp(want + "/" + f)) << f << " differs";
}

// The words of the native trend file's records against the rows of trend.csv (the names
// aside): the same values with the same decimals.
void sametrend(const std::string& native, const std::string& csv) {
  std::istringstream a(native), b(csv);
  std::string la, lb;
  // Drops the header line of both files; from here on the rows have to match one to one.
  std::getline(a, la), std::getline(b, lb);
  int rows = 0;
  while (std::getline(a, la)) {
    ASSERT_TRUE(bool(std::getline(b, lb)));
    // The first 21 characters hold the names, which may contain blanks and would upset the split
    // into words. A row shorter than that makes substr throw.
    std::istringstream wa(la.substr(21));
    std::vector<std::string> va, vb;
    for (std::string w; wa >> w;) va.push_back(w);
    std::string f;
    // The seven fields before the flag, last in the CSV row (names may hold commas,
    // numbers and flags never do).
    size_t e = lb.rfind(',');
    // Walks from the flag's comma to the left, one field a step, and inserts at the front so that
    // vb ends up in column order, from tfactor to n_098. Reading the CSV line by line works
    // because the species and period names used here hold no line breaks; only sample names do.
    for (int k = 0; k < 7; ++k) {
      size_t c = lb.rfind(',', e - 1);
      vb.insert(vb.begin(), lb.substr(c + 1, e - c - 1));
      e = c;
    }
    EXPECT_EQ(va, vb) << la << "\n" << lb;
    ++rows;
  }
  EXPECT_FALSE(std::getline(b, lb)) << "trend.csv has more rows";
  // Two files with nothing but headers would otherwise count as equal.
  EXPECT_GT(rows, 0);
}

// A small data set in codes: 30 samples on a grid (two pairs at the same place), 8 species,
// 3 periods, with uneven presence.
struct Base {
  // An index into these lists, from 0, is what loc, occ and train store, and what the naming
  // functions of Variant take.
  std::vector<std::string> sample, species, period;  // codes, in code order
  struct Loc {
    int s;
    double x, y;
  };
  std::vector<Loc> loc;
  std::vector<std::array<int, 3>> occ;  // sample, species, period
  std::vector<std::array<int, 2>> train;
};

// Builds the same data on every call. The order of the random draws is part of the result:
// swapping loops or adding a draw changes the records.
Base base() {
  Base b;
  // The zero in front keeps byte order equal to number order, S02 before S10.
  for (int s = 1; s <= 30; ++s) b.sample.push_back((s < 10 ? "S0" : "S") + std::to_string(s));
  for (int j = 1; j <= 8; ++j) b.species.push_back("X" + std::to_string(j));
  for (int t = 1; t <= 3; ++t) b.period.push_back("P" + std::to_string(t));
  // The standard fixes the sequence of mt19937 for a given seed but not the results of its
  // distributions, so the draws below use a plain remainder.
  std::mt19937 rng(7);
  for (int s = 0; s < 30; ++s) {
    // Six samples to a row of the grid, 250 apart: s = 13 gives 13 % 6 = 1 and 13 / 6 = 2, so x =
    // 1250 and y = 5500.
    double x = 1000 + 250 * (s % 6), y = 5000 + 250 * (s / 6);
    if (s == 7) x = 1000 + 250, y = 5000 + 250;  // the same place as sample 8 (s = 7 -> 7 = 1+6)
    b.loc.push_back({s, x, y});
  }
  for (int s = 0; s < 30; ++s)
    for (int j = 0; j < 8; ++j) {
      // The chance in percent rises with the species and with s % 5, from 20 for the first species
      // to 20 + 56 + 24 = 100 for the last one at s % 5 = 4.
      bool there = (rng() % 100) < unsigned(20 + 8 * j + (s % 5) * 6);
      // Records are drawn only for pairs that are in the training set, so a sample or species met
      // in occ is also in train. The reverse need not hold, as a pair may get no record.
      if (!there) continue;
      b.train.push_back({s, j});
      // The chance of a record falls over the periods, 60, 48, 36 percent, except for the species
      // with j = 2, where it rises: 60, 73, 86. The data thus hold trends in both directions.
      for (int t = 0; t < 3; ++t)
        if (rng() % 100 < unsigned(60 - 12 * t + (j == 2 ? 25 * t : 0))) b.occ.push_back({s, j, t});
    }
  return b;
}

// How a variant writes the same data: names for each code, the field separator, quoting,
// line ends, a BOM, and how often each record is repeated.
struct Variant {
  const char* label = "";
  // The functions take an index from 0 and have to give names that sort in the order of the
  // indexes, because the run numbers its codes by sorted name and the native files are compared
  // byte for byte.
  std::function<std::string(int)> sample, species, period;
  char sep = ',';
  bool bom = false, crlf = false, quoteall = false;
  int repeat = 1;
};

std::string field(const Variant& v, const std::string& s) {
  // The separator is part of the set, so a comma forces quotes in a comma-separated file but not
  // in a tab-separated one.
  bool q = v.quoteall || s.find_first_of(std::string("\"\r\n") + v.sep) != std::string::npos;
  if (!q) return s;
  std::string r = "\"";
  // A quote inside the field is doubled: a"b is written as "a""b".
  for (char c : s) r += c == '"' ? std::string("\"\"") : std::string(1, c);
  return r + "\"";
}

std::string table(const Variant& v, const std::vector<std::string>& head,
                  const std::vector<std::vector<std::string>>& rows) {
  const std::string eol = v.crlf ? "\r\n" : "\n";
  std::string t = v.bom ? "\xEF\xBB\xBF" : "";
  auto line = [&](const std::vector<std::string>& f) {
    for (size_t k = 0; k < f.size(); ++k) t += (k ? std::string(1, v.sep) : "") + field(v, f[k]);
    t += eol;
  };
  line(head);
  // Repeats the block of rows as a whole, so the copies of a record stand far apart and can't be
  // found by comparing neighbouring lines. The header is written once.
  for (int r = 0; r < v.repeat; ++r)
    for (const auto& f : rows) line(f);
  return t;
}

// The default stream format keeps six significant digits, enough for the whole-number coordinates
// of base(). The coded and the named inputs both use it, so the two sides read the same numbers.
std::string num(double x) {
  std::ostringstream s;
  s << x;
  return s.str();
}

// Species names in byte order: two pairs alike in their first 10 characters.
const std::vector<std::string> longsp = {
    "Carex flacca", "Carex pendula", "Quercus petraea", "Quercus robur",
    "Ranunculus acris", "Ranunculus auricomus", "Viola odorata", "Viola reichenbachiana"};

// A variant starts as a copy of an earlier one and changes a few settings, so a failure points to
// what was changed. Their order here is the parameter of variant_test.
std::vector<Variant> variants() {
  auto code = [](const char* p, int w) {
    // Pads the number to w digits: w = 2 turns k = 0 into 01. The width has to hold the largest
    // number, since the subtraction is unsigned and would wrap.
    return [p, w](int k) {
      std::string n = std::to_string(k + 1);
      return p + std::string(size_t(w) - n.size(), '0') + n;
    };
  };
  Variant plain;
  plain.label = "codes as names, comma";
  plain.sample = code("S", 2), plain.species = code("X", 1), plain.period = code("P", 1);
  Variant tsv = plain;
  tsv.label = "tab-separated", tsv.sep = '\t';
  Variant semi = plain;
  semi.label = "semicolon, every field quoted, BOM, CR LF", semi.sep = ';', semi.quoteall = true;
  semi.bom = true, semi.crlf = true;
  Variant longn;
  longn.label = "30-character names with blanks, alike in their first 10";
  // The two-digit number at the end keeps the names in code order although they start alike.
  longn.sample = [](int k) { return "Long sample name with blanks " + std::string(k < 9 ? "0" : "") + std::to_string(k + 1); };
  longn.species = [](int k) { return longsp[size_t(k)]; };
  longn.period = [](int k) { return std::to_string(9 + k); };  // 9, 10, 11: ordered as numbers
  Variant quoted = longn;
  quoted.label = "names with commas, quotes and line breaks";
  // Two letters count in base 26, so the names sort like k: k = 0 gives aa and k = 29 gives bd.
  quoted.sample = [](int k) { return "plot \"" + std::string(1, char('a' + k / 26)) + std::string(1, char('a' + k % 26)) + "\", north,\nedge"; };
  // The three words are in byte order, which is how periods that are neither numbers nor dates are
  // sorted.
  quoted.period = [](int k) { return std::string(k == 0 ? "early" : k == 1 ? "late" : "middle"); };
  Variant twice = longn;
  twice.label = "every record and training pair repeated", twice.repeat = 2;
  Variant blanks = longn;
  // The native files can match only if the blanks at both ends of a name do no harm to the match
  // between the files or to the order of the codes.
  blanks.label = "blanks around names", blanks.sample = [](int k) { return "  site " + std::string(k < 9 ? "0" : "") + std::to_string(k + 1) + " "; };
  return {plain, tsv, semi, longn, quoted, twice, blanks};
}

class variant_test : public ::testing::TestWithParam<int> {};

// Runs the programs on the coded text files and tf::run on the variant's CSV files, both made from
// the same base data in the same row order, and then compares what they wrote.
TEST_P(variant_test, native_files_equal_the_programs_on_the_coded_inputs) {
  const Base b = base();
  const Variant v = variants()[size_t(GetParam())];
  SCOPED_TRACE(v.label);
  Scratch sc;
  // The hand-coded inputs and the programs' files.
  std::string loc, tr, oc;
  for (const auto& l : b.loc) loc += b.sample[size_t(l.s)] + " " + num(l.x) + " " + num(l.y) + "\n";
  for (const auto& p : b.train) tr += b.sample[size_t(p[0])] + " " + b.species[size_t(p[1])] + "\n";
  for (const auto& r : b.occ)
    oc += b.sample[size_t(r[0])] + " " + b.species[size_t(r[1])] + " " + b.period[size_t(r[2])] + "\n";
  fs::create_directory(sc.path("want"));
  tk::test::spit(sc.path("want/locations.txt"), loc);
  tk::test::spit(sc.path("want/training.txt"), tr);
  tk::test::spit(sc.path("want/occurrences.txt"), oc);
  // The counts 10 and 6 have to equal o.nearest and o.neighbours below, or the distances and
  // weights would differ for a reason that has nothing to do with the variant.
  programs(sc.path("want"), 10, 6, false);

  // The same data with full names.
  std::vector<std::vector<std::string>> lrows, trows, orows;
  for (const auto& l : b.loc) lrows.push_back({v.sample(l.s), num(l.x), num(l.y)});
  for (const auto& p : b.train) trows.push_back({v.sample(p[0]), v.species(p[1])});
  for (const auto& r : b.occ) orows.push_back({v.species(r[1]), v.sample(r[0]), v.period(r[2])});
  // Columns in another order than the defaults, found by name.
  tk::test::spit(sc.path("loc.csv"), table(v, {"y", "sample", "x"}, [&] {
                   std::vector<std::vector<std::string>> t;
                   // The rows of lrows are sample, x, y; this puts them in the order of the header
                   // given above, y, sample, x.
                   for (auto& r : lrows) t.push_back({r[2], r[0], r[1]});
                   return t;
                 }()));
  tk::test::spit(sc.path("train.csv"), table(v, {"sample", "species"}, trows));
  tk::test::spit(sc.path("occ.csv"), table(v, {"species", "sample", "period"}, orows));
  tf::Options o;
  o.occurrences = sc.path("occ.csv"), o.locations = sc.path("loc.csv");
  o.training = sc.path("train.csv"), o.out = sc.path("out");
  o.nearest = 10, o.neighbours = 6, o.quiet = true;
  tf::Outcome r = tf::run(o, {});
  samenatives(sc.path("out/native"), sc.path("want"));
  sametrend(slurp(sc.path("out/native/trends.txt")), slurp(sc.path("out/trend.csv")));
  // The base data hold no pair or record twice, so the repeats counted are exactly the extra
  // copies: none for repeat = 1, the whole set once more for repeat = 2.
  EXPECT_EQ(r.repeated_records, int64_t(b.occ.size()) * (v.repeat - 1));
  EXPECT_EQ(r.repeated_training, int64_t(b.train.size()) * (v.repeat - 1));
  // Full names come back in the result tables, in the order of the codes.
  std::string t = slurp(sc.path("out/trend.csv"));
  // A default Variant separates by commas and quotes only where needed, which is how the first
  // name of trend.csv is expected. The comparison starts right after the header line.
  Variant comma;
  std::string first = field(comma, v.species(0)) + ",";
  EXPECT_EQ(t.compare(t.find('\n') + 1, first.size(), first), 0) << t.substr(0, 200);
}

// The range follows the length of variants(), so a variant added there is tested without a change
// here.
INSTANTIATE_TEST_SUITE_P(dialects, variant_test, ::testing::Range(0, int(variants().size())));

TEST(tfactor_run, example_data_equal_the_programs_and_trend_csv_the_native_values) {
  Scratch sc;
  tf::Options o;
  o.occurrences = EXAMPLES "/occurrences.csv", o.locations = EXAMPLES "/locations.csv";
  o.training = EXAMPLES "/training.csv", o.out = sc.path("out");
  o.nearest = 60, o.neighbours = 30, o.quiet = true;
  tf::run(o, {});
  fs::create_directory(sc.path("want"));
  // The programs get the inputs that the run itself coded. This checks the engines on larger data,
  // while the coding of names is checked by variant_test with inputs made independently.
  for (const char* f : {"locations.txt", "training.txt", "occurrences.txt"})
    fs::copy_file(sc.path("out/native/") + f, sc.path("want/") + f);
  programs(sc.path("want"), 60, 30, false);
  samenatives(sc.path("out/native"), sc.path("want"));
  sametrend(slurp(sc.path("out/native/trends.txt")), slurp(sc.path("out/trend.csv")));
  for (const char* f : {"samples.csv", "effort.csv", "weights.csv", "longterm.csv",
                        "frequencies.csv", "locations.csv", "run.json", "report.html"})
    EXPECT_TRUE(fs::exists(sc.path("out/") + f)) << f;
}

TEST(tfactor_run, exclusions_and_reused_weights_reproduce_the_programs) {
  Scratch sc;
  tf::Options o;
  o.occurrences = EXAMPLES "/occurrences.csv", o.locations = EXAMPLES "/locations.csv";
  o.out = sc.path("a"), o.nearest = 40, o.neighbours = 20, o.quiet = true;
  // Two known names, one of them listed twice, an empty line, a CR LF line end and a name that is
  // not in the data: 2 exclusions and 1 unknown name are expected.
  sc.write("exc.txt", "Rubus fruticosus\n\nHedera helix\r\nNo such species\nRubus fruticosus\n");
  o.exclude = sc.path("exc.txt");
  tf::Outcome r = tf::run(o, {});
  EXPECT_EQ(r.exclusions, 2);
  EXPECT_EQ(r.unknown_exclusions.count, 1);
  fs::create_directory(sc.path("want"));
  for (const char* f : {"locations.txt", "training.txt", "occurrences.txt", "exclusions.txt"})
    fs::copy_file(sc.path("a/native/") + f, sc.path("want/") + f);
  programs(sc.path("want"), 40, 20, true);
  samenatives(sc.path("a/native"), sc.path("want"));

  // The weights of that run, given back, give the same trend.
  // Records of a sample that the weights do not know are dropped and counted.
  sc.write("occ.csv", slurp(EXAMPLES "/occurrences.csv") +
                          "Nowhere plot,Hedera helix,1996\nNowhere plot,Hedera helix,1997\n");
  // Starts from the options of the first run, so the exclusions stay in force; without them the
  // trend could not come out the same.
  tf::Options w = o;
  w.occurrences = sc.path("occ.csv");
  w.locations.clear(), w.weights = sc.path("a/weights.csv"), w.out = sc.path("b");
  tf::Outcome rb = tf::run(w, {});
  // The count is of records, 2, while the list of names holds their shared sample once.
  EXPECT_EQ(rb.records_without_weights.count, 2);
  EXPECT_EQ(rb.records_without_weights.first, std::vector<std::string>{"Nowhere plot"});
  EXPECT_EQ(slurp(sc.path("b/native/trends.txt")), slurp(sc.path("a/native/trends.txt")));
  EXPECT_EQ(slurp(sc.path("b/trend.csv")), slurp(sc.path("a/trend.csv")));

  // Weights without one sample: its records are dropped and counted, record by record.
  std::istringstream wl(slurp(sc.path("a/weights.csv")));
  std::string line, kept;
  // The comma at the end makes this match a whole field, so a longer name that starts the same way
  // is not taken. It serves for weights.csv and for occurrences.csv, both of which begin a row
  // with the sample.
  const std::string gone = "Trois-Fontaines plot 001,";
  // Leaves out the rows where the sample stands first as well as those where it is the neighbour,
  // so the weights no longer mention it at all.
  while (std::getline(wl, line))
    if (line.rfind(gone, 0) != 0 && line.find("," + gone) == std::string::npos) kept += line + "\n";
  sc.write("w.csv", kept);
  std::istringstream ol(slurp(EXAMPLES "/occurrences.csv"));
  int64_t records = 0;
  while (std::getline(ol, line)) records += line.rfind(gone, 0) == 0;
  // If the example data lacked this sample, the checks below would pass without testing anything.
  ASSERT_GT(records, 0);
  w.occurrences = EXAMPLES "/occurrences.csv";
  w.weights = sc.path("w.csv"), w.out = sc.path("c");
  tf::Outcome c = tf::run(w, {});
  EXPECT_EQ(c.records_without_weights.count, records);
  EXPECT_EQ(c.records_without_weights.first, std::vector<std::string>{"Trois-Fontaines plot 001"});
  // The example data give 5794 observations in full; losing exactly the records of this one sample
  // shows that no others were dropped.
  EXPECT_EQ(c.observations, 5794 - records);
}

// Bad input: one line on the error stream, the exit status, and no results folder.
TEST(tfactor_run, bad_input_gives_one_line_and_no_folder) {
  // Status 1 goes with faults in the files or the output folder, status 2 with faults in the
  // command line itself.
  struct Case {
    const char* label;
    std::string args;  // after "run"; files are in the scratch folder
    int status;
    std::string says;  // part of the message
  };
  const std::string ok = "--occurrences occ.csv --locations loc.csv --out res";
  const std::vector<Case> cases = {
      {"missing file", "--occurrences nofile.csv --locations loc.csv --out res", 1, "nofile.csv"},
      {"missing column", "--occurrences occ.csv --locations loc.csv --species-col taxon --out res",
       1, "occ.csv:1: no column \"taxon\" (columns found: sample, species, period)"},
      {"only empty names", "--occurrences empty.csv --locations loc.csv --out res", 1,
       "empty.csv: no usable rows (2 rows: 2 with a missing species)"},
      {"coordinate not a number", "--occurrences occ.csv --locations badloc.csv --out res", 1,
       "badloc.csv:3: column \"y\": not a number: \"12,5\""},
      {"two locations for a sample", "--occurrences occ.csv --locations twice.csv --out res", 1,
       "twice.csv:4: sample \"A\" has other coordinates on line 2"},
      {"output folder not empty", "--occurrences occ.csv --locations loc.csv --out full", 1,
       "full: the output folder exists and is not empty"},
      {"unknown flag", ok + " --colour red", 2, "--colour"},
      {"phi outside its range", ok + " --phi 0.97", 2, "--phi must be a number from 0.50 to 0.95"},
      {"phi not a number", ok + " --phi abc", 2, "--phi"},
      {"benchmark outside its range", ok + " --benchmark 0.6", 2, "--benchmark must be"},
      {"count below 1", ok + " --nearest 0", 2, "--nearest must be 1 or more"},
      {"neighbours below 1", ok + " --neighbours -3", 2, "--neighbours must be 1 or more"},
      {"no locations and no weights", "--occurrences occ.csv --out res", 2, "--locations"},
      {"no occurrences", "--locations loc.csv --out res", 2, "--occurrences"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new scratch folder for each case, so that what one case leaves behind can't affect the
    // check for leftovers in the next.
    Scratch sc;
    sc.write("occ.csv", "sample,species,period\nA,Sp one,2000\nB,Sp two,2001\n");
    sc.write("empty.csv", "sample,species,period\nA,,2000\nB,  ,2001\n");
    sc.write("loc.csv", "sample,x,y\nA,0,0\nB,10,0\n");
    sc.write("badloc.csv", "sample\tx\ty\nA\t0\t0\nB\t10\t12,5\n");
    sc.write("twice.csv", "sample,x,y\nA,0,0\nB,10,0\nA,0,1\n");
    fs::create_directory(sc.path("full"));
    sc.write("full/x", "");
    std::string before = slurp(sc.path("occ.csv"));
    // The command reaches the shell as its input, and exec replaces the shell with tfactor, so the
    // status is the program's own. The shell splits c.args at the blanks.
    auto r = tk::test::run("/bin/sh", sc.dir(), "exec " + std::string(TFACTOR) + " run " + c.args + "\n");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("tfactor: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(sc.exists("res"));
    // The results are written under a staging name first; a failed run has to remove that folder
    // too, and not just leave res unmade.
    for (const auto& e : fs::directory_iterator(sc.dir()))
      EXPECT_EQ(e.path().filename().string().find(".res.partial"), std::string::npos);
    EXPECT_EQ(slurp(sc.path("occ.csv")), before);  // inputs are never written
  }
}

TEST(tfactor_run, an_empty_output_folder_is_used_and_the_summary_is_printed) {
  Scratch sc;
  fs::create_directory(sc.path("res"));
  auto r = tk::test::run("/bin/sh", sc.dir(),
                         "exec " + std::string(TFACTOR) + " run --occurrences " EXAMPLES
                         "/occurrences.csv --locations " EXAMPLES "/locations.csv --nearest 30 "
                         "--neighbours 15 --out res\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(sc.exists("res/trend.csv"));
  // Looks for a few telling pieces of the summary, so its layout may change without breaking the
  // test.
  for (const char* s : {"Actual numbers: 308 samples, 80 species, 8 periods, 5794 records",
                        "Steepest significant declines:", "Rubus fruticosus",
                        "98.5 percentile of input phi"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
  r = tk::test::run("/bin/sh", sc.dir(),
                    "exec " + std::string(TFACTOR) + " run --quiet --occurrences " EXAMPLES
                    "/occurrences.csv --locations " EXAMPLES "/locations.csv --out quiet\n");
  EXPECT_EQ(r.status, 0);
  // A quiet run that succeeds prints nothing on either stream.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(tfactor_run, records_prepared_and_run_in_one_command) {
  Scratch sc;
  auto r = tk::test::run("/bin/sh", sc.dir(),
                         "exec " + std::string(TFACTOR) + " run --quiet --records " EXAMPLES
                         "/records.tsv --cell 10km --periods 1985:2024:5 --nearest 30 "
                         "--neighbours 15 --out res\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The file of the preparing step lies in the same folder as the results, so both steps went
  // through one output folder.
  EXPECT_TRUE(sc.exists("res/prepare.json"));
  std::string t = sc.read("res/trend.csv");
  // The periods 1985:2024:5 are five-year ranges, the first being 1985 to 1989. The commas on both
  // sides make the match a whole field.
  EXPECT_NE(t.find(",1985-1989,"), std::string::npos);
  // Both ways in: --records and --occurrences exclude each other.
  r = tk::test::run("/bin/sh", sc.dir(),
                    "exec " + std::string(TFACTOR) + " run --records " EXAMPLES
                    "/records.tsv --cell 10km --periods 1985:2024:5 --occurrences o.csv --out x\n");
  // Status 2 marks a usage error, and the output folder must not have been made by then.
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(sc.exists("x"));
}

}  // namespace
