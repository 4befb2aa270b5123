// Whole runs of velmoran with scripted answers: the reviewed fixture, the dialogue, the
// limits and bad input. Big inputs are made here, at run time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/testrun.h"

namespace {

using Res = tk::test::Run;
using tk::test::Scratch;

const std::string exe = EXE;
const std::string data = TESTDATA;
using tk::test::pause;

// The answers of a plain run: log, inputs, exclusion answer, results, phi, limit, Return.
std::string answers(const std::string& exc = "", const std::string& phi = "",
                    const std::string& blim = "") {
  return "log.txt\nocc.txt\nwgt.txt\n" + exc + "\nstats.txt\nfreq.txt\ntrend.txt\n" + phi + "\n" +
         blim + "\n\n";
}

// Copies the fixture's inputs into the scratch folder.
void fixture(const Scratch& s) {
  for (const char* f : {"occ.txt", "wgt.txt", "exc.txt"})
    s.write(f, tk::test::slurp(data + "/e2e/" + f));
}

std::string expected(const std::string& f) { return tk::test::slurp(data + "/e2e/expected/" + f); }

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The fixture: a missing input name, an exclusion list that cannot be opened, an existing
// output name, a rejected phi; 8 samples (one only a neighbour), 10 species, periods 9, 10
// and 11, ignored samples, names of 9, 10 and 11 characters, an excluded species.
TEST(trend_run, fixture_console_and_all_files) {
  Scratch s;
  fixture(s);
  Res r = tk::test::run(exe, s.dir(),
                        "log.txt\nnofile.txt\nocc.txt\nwgt.txt\nmissing.txt\nexc.txt\nocc.txt\n"
                        "stats.txt\nfreq.txt\ntrend.txt\n0.97\n0.6\n\n\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected("console.txt"));
  for (const char* f : {"log.txt", "stats.txt", "freq.txt", "trend.txt"})
    EXPECT_EQ(s.read(f), expected(f)) << f;
}

// Blank lines, a line of blanks, one-word and tab-separated lines, lines longer than 80
// columns, carriage returns and a last line without a line break change nothing.
TEST(trend_run, messy_lines_read_like_clean_ones) {
  Scratch s;
  fixture(s);
  auto messy = [](const std::string& clean) {
    std::string out = "\r\n   \r\nlonely\r\n";
    size_t n = 0;
    for (size_t p = 0, e; (e = clean.find('\n', p)) != std::string::npos; p = e + 1, ++n) {
      std::string line = clean.substr(p, e - p);
      if (n % 3 == 0) line = "   " + line;  // words may start anywhere
      if (n % 4 == 1) line += std::string(80, ' ') + "beyond column 80";
      out += line + "\r\n";
      if (n % 5 == 2) out += "\r\nword\r\nA\tB\tC\r\n";
    }
    out.resize(out.size() - 2);  // no line break after the last line
    return out;
  };
  s.write("occ.txt", messy(s.read("occ.txt")));
  s.write("wgt.txt", messy(s.read("wgt.txt")));
  Res r = tk::test::run(exe, s.dir(),
                        "log.txt\nnofile.txt\nocc.txt\nwgt.txt\nmissing.txt\nexc.txt\nocc.txt\n"
                        "stats.txt\nfreq.txt\ntrend.txt\n0.97\n0.6\n\n\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expected("console.txt"));
  for (const char* f : {"log.txt", "stats.txt", "freq.txt", "trend.txt"})
    EXPECT_EQ(s.read(f), expected(f)) << f;
}

// The numeric prompts: defaults, bounds, implied decimals, the 8 columns that count.
TEST(trend_run, dialogue_settings) {
  struct Case {
    std::string phi, blim;  // answers, one per line
    int phierr, blimerr;    // console error lines
    const char* phiis;      // the closing lines
    const char* blimis;
  };
  const Case cases[] = {
      {"", "", 0, 0, "0.74", "0.27"},
      {"0", "0", 0, 0, "0.74", "0.27"},
      {"0.95", "0.08", 0, 0, "0.95", "0.08"},
      {"0.5", "0.5", 0, 0, "0.50", "0.50"},
      {"0.951\n0.49\n.74", "0.07\n0.51\n0.3", 2, 2, "0.74", "0.30"},
      {"74\n0.74", "2703", 1, 0, "0.74", "0.27"},  // 74 and 2703 read with 4 decimals
      {"0.7400009", "", 0, 0, "0.74", "0.27"},
      {"0.97\nabc\n", "abc", 2, 0, "0.74", "0.27"},  // letters keep the rejected value
      {"abc", "x", 0, 0, "0.74", "0.27"},            // ... or the default
      {"0,6", "", 0, 0, "0.74", "0.27"},             // the comma ends the number: 0.0
      {"6\n0.6", "", 1, 0, "0.60", "0.27"},          // 6 is 0.0006
  };
  for (const Case& c : cases) {
    Scratch s;
    s.write("wgt.txt", "A A 1\n");
    s.write("occ.txt", "A X 1\n");
    Res r = tk::test::run(exe, s.dir(), answers("", c.phi, c.blim));
    std::string what = "phi '" + c.phi + "' limit '" + c.blim + "'";
    ASSERT_EQ(r.status, 0) << what;
    EXPECT_EQ(count(r.out, " ***ERROR*** Outside range 0.50 to 0.95\n"), c.phierr) << what;
    EXPECT_EQ(count(r.out, " ***ERROR*** Outside range 0.08 to 0.5\n"), c.blimerr) << what;
    std::string closing = std::string(" Target value is ") + c.phiis + "\n\n";
    std::string bclosing = std::string(" Benchmark limit is ") + c.blimis + "\n\n";
    EXPECT_EQ(count(r.out, closing), 1) << what;
    EXPECT_EQ(count(r.out, bclosing), 1) << what;
    std::string log = s.read("log.txt");
    EXPECT_EQ(count(log, " Type target value of local frequency phi (default=0.74)...\n"),
              c.phierr + 1)
        << what;
    EXPECT_EQ(count(log, " Type value of Benchmark Limit (default=0.27)...\n"), c.blimerr + 1)
        << what;
    EXPECT_EQ(count(log, "***ERROR***"), 0);
    EXPECT_EQ(count(log, closing) + count(log, bclosing), 2) << what;
    EXPECT_NE(log.find("<No exclusions>\n"), std::string::npos);
    EXPECT_NE(log.find("    Benchmark exclusions          0\n"), std::string::npos);
  }
}

// The end of the console input at any prompt, the closing pause included, ends the run
// with a report and status 1.
TEST(trend_run, end_of_console_input_at_every_prompt) {
  const std::vector<std::string> lines = {"log.txt",  "occ.txt",   "wgt.txt", "", "stats.txt",
                                          "freq.txt", "trend.txt", "",        ""};
  for (size_t k = 0; k <= lines.size(); ++k) {
    Scratch s;
    s.write("wgt.txt", "A A 1\n");
    s.write("occ.txt", "A X 1\n");
    std::string in;
    for (size_t i = 0; i < k; ++i) in += lines[i] + "\n";
    Res r = tk::test::run(exe, s.dir(), in);
    EXPECT_EQ(r.status, 1) << k << " answers";
    EXPECT_EQ(r.err, "velmoran: end of console input\n") << k << " answers";
  }
}

// A run that meets a limit: the message on console and log, then the closing pause.
void expectstop(const Scratch& s, const Res& r, const std::string& msg) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::string tail = msg + pause;
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  std::string log = s.read("log.txt");
  ASSERT_GE(log.size(), msg.size());
  EXPECT_EQ(log.substr(log.size() - msg.size()), msg);
  for (const char* f : {"stats.txt", "freq.txt", "trend.txt"}) EXPECT_EQ(s.read(f), "") << f;
}

void expectdone(const Res& r, const std::string& numbers) {
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(numbers), std::string::npos) << numbers;
  EXPECT_NE(r.out.find("\n Calculation reached completion\n\n" + pause), std::string::npos);
}

TEST(trend_run, weight_lines_limit) {
  Scratch s;
  std::string w;
  for (int l = 0; l < 500000; ++l) w += l % 2 ? "A B 1\n" : "B A 0.5\n";
  s.write("wgt.txt", w);
  s.write("occ.txt", "A X 1\nB Y 2\n");
  Res r = tk::test::run(exe, s.dir(), answers());
  expectdone(r, "    Neighbourhood weights    500000\n");
  EXPECT_NE(r.out.find(" Weights A         B          500000\n"), std::string::npos);

  Scratch s2;
  s2.write("wgt.txt", w + "A A 1\n");
  s2.write("occ.txt", "A X 1\n");
  expectstop(s2, tk::test::run(exe, s2.dir(), answers()),
             " No of neighbourhood weights > maximum which is 500000\n");
}

TEST(trend_run, sample_limit) {
  std::string w;
  for (int i = 1; i <= 4000; ++i) w += "S" + std::to_string(i) + " S" + std::to_string(i) + " 1\n";
  Scratch s;
  s.write("wgt.txt", w);
  s.write("occ.txt", "S1 X 1\nS4000 X 2\n");
  Res r = tk::test::run(exe, s.dir(), answers());
  expectdone(r, "    Number of samples          4000\n");
  EXPECT_EQ(count(r.out, "\n frequencies S"), 40);  // every 100th sample, in both passes
  EXPECT_EQ(count(r.out, "\n rescaling S"), 40);
  EXPECT_NE(r.out.find("\n frequencies S1088      100\n"), std::string::npos);  // as text

  Scratch s2;  // the 4001st name is the neighbour word of the last line
  s2.write("wgt.txt", w + "S1 S4001 1\n");
  s2.write("occ.txt", "S1 X 1\n");
  expectstop(s2, tk::test::run(exe, s2.dir(), answers()),
             " Number of samples exceeds maximum which is   4000\n");
}

TEST(trend_run, species_limit) {
  std::string o;
  for (int j = 1; j <= 2000; ++j) o += "A X" + std::to_string(j) + " 1\n";
  Scratch s;
  s.write("wgt.txt", "A A 1\n");
  s.write("occ.txt", o);
  expectdone(tk::test::run(exe, s.dir(), answers()), "    Number of species          2000\n");

  Scratch s2;
  s2.write("wgt.txt", "A A 1\n");
  s2.write("occ.txt", o + "B Y 1\n" + "A X1 7\n" + "A Y 1\n");  // B is unknown: no species
  Res r = tk::test::run(exe, s2.dir(), answers());
  expectstop(s2, r, " Number of species exceeds maximum which is   2000\n");
}

TEST(trend_run, period_limit) {
  std::string o;
  for (int t = 1; t <= 100; ++t) o += "A X " + std::to_string(t) + "\n";
  Scratch s;
  s.write("wgt.txt", "A A 1\n");
  s.write("occ.txt", o);
  Res r = tk::test::run(exe, s.dir(), answers());
  expectdone(r, "    Number of time periods      100\n");
  // Labels are ordered as text: 1, 10, 100, 11, ...
  std::string t = s.read("trend.txt");
  EXPECT_EQ(t.substr(72, 21), "X          1         ");
  EXPECT_EQ(t.substr(72 * 2, 21), "X          10        ");
  EXPECT_EQ(t.substr(72 * 3, 21), "X          100       ");

  Scratch s2;
  s2.write("wgt.txt", "A A 1\n");
  s2.write("occ.txt", o + "A X 1\nA Y 101\n");
  expectstop(s2, tk::test::run(exe, s2.dir(), answers()),
             " Number of time periods exceeds maximum which is  100\n");
}

TEST(trend_run, observation_limit) {
  std::string o;
  o.reserve(2000001 * 8);
  for (int m = 0; m < 2000000; ++m) o += m % 3 ? "A X 1\n" : "B Y 2\n";
  Scratch s;
  s.write("wgt.txt", "A A 1\nA B 1\nB B 1\n");
  s.write("occ.txt", o);
  Res r = tk::test::run(exe, s.dir(), answers());
  expectdone(r, "    Number of observations  2000000\n");
  EXPECT_NE(r.out.find(" A         X         1          2000000\n"), std::string::npos);
  EXPECT_NE(r.out.find(" Re-ordering A         X         1          20000\n"), std::string::npos);
  EXPECT_NE(r.out.find(" Main data to calc sampling effortX         1         A          20000\n"),
            std::string::npos);

  Scratch s2;
  s2.write("wgt.txt", "A A 1\nA B 1\nB B 1\n");
  s2.write("occ.txt", o + "A X 1\n");
  expectstop(s2, tk::test::run(exe, s2.dir(), answers()),
             " Number of observations exceeds maximum which is 2000000\n");
}

// Exclusion names are the first 10 columns: a name after blanks excludes nothing; at most
// 2000 lines are read.
TEST(trend_run, exclusion_list) {
  Scratch plain;
  fixture(plain);
  Res r0 = tk::test::run(exe, plain.dir(), answers("", "0.6"));
  ASSERT_EQ(r0.status, 0);

  Scratch blanks;
  fixture(blanks);
  blanks.write("exc.txt", "  Sa\n");
  Res r1 = tk::test::run(exe, blanks.dir(), answers("exc.txt", "0.6"));
  EXPECT_EQ(blanks.read("trend.txt"), plain.read("trend.txt"));

  Scratch col1;
  fixture(col1);
  col1.write("exc.txt", "Sa\n");
  Res r2 = tk::test::run(exe, col1.dir(), answers("exc.txt", "0.6"));
  EXPECT_NE(col1.read("trend.txt"), plain.read("trend.txt"));

  Scratch many;
  fixture(many);
  std::string x = "Sa\n";
  for (int k = 1; k < 2005; ++k) x += "N" + std::to_string(k) + "\n";
  many.write("exc.txt", x);
  Res r3 = tk::test::run(exe, many.dir(), answers("exc.txt", "0.6"));
  EXPECT_NE(r3.out.find("    Benchmark exclusions       2000\n"), std::string::npos);
  std::string log = many.read("log.txt");
  EXPECT_NE(log.find("\n Benchmark exclusions\n    Sa        \n    N1        \n"),
            std::string::npos);
  EXPECT_NE(log.find("    N1999     \n\n"), std::string::npos);
  EXPECT_EQ(log.find("N2000"), std::string::npos);
  EXPECT_EQ(many.read("trend.txt"), col1.read("trend.txt"));
}

// Weights that are not numbers count 0; negative weights count as they are.
TEST(trend_run, weights_that_are_not_numbers_or_negative) {
  Scratch s;
  s.write("wgt.txt", "A A 1\nA B abc\nB B 1\nB A -0.5\n");
  s.write("occ.txt", "A X 1\nB Y 1\n");
  Res r = tk::test::run(exe, s.dir(), answers());
  ASSERT_EQ(r.status, 0);
  std::string st = s.read("stats.txt");
  // Wgt_n2: A (1)^2 / 1 = 1.00; B (0.5)^2 / 1.25 = 0.20.
  EXPECT_EQ(st.substr(80 + 38, 8), "    1.00");
  EXPECT_EQ(st.substr(160 + 38, 8), "    0.20");
  std::string fr = s.read("freq.txt");
  EXPECT_EQ(fr.find("A          Y"), std::string::npos);  // B's Y reaches A with weight 0
  EXPECT_NE(fr.find("A          X             1  1.0000"), std::string::npos);
  EXPECT_EQ(fr.find("B          X"), std::string::npos);  // -0.5 / 0.5 is clipped to 1e-10
}

// Every sample of the occurrence file unknown: no species; every phi is not a number.
TEST(trend_run, occurrence_samples_all_unknown) {
  Scratch s;
  s.write("wgt.txt", "A A 1\nA B 1\n");
  s.write("occ.txt", "Q X 1\nR X 1\nQ Y 2\n");
  Res r = tk::test::run(exe, s.dir(), answers());
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("    Number of species             0\n"), std::string::npos);
  EXPECT_EQ(s.read("stats.txt"),
            "Location  Loc_no  No_spp Phi_in  Alpha  Wgt_n2 Phi_out  Spnum_in Spnum_out Iter\n"
            "A               1      0    NaN    NaN    2.00     NaN       0.0       0.0  101\n"
            "B               2      0    NaN    NaN    0.00     NaN       0.0       0.0  101\n");
  EXPECT_EQ(s.read("freq.txt"), "");
  EXPECT_EQ(s.read("trend.txt"),
            "Species__  Time______ TFactor St_Dev _Count ___spt ___est N>0.00 N>0.98\n");
  EXPECT_NE(r.out.find("\n\n\n 98.5 percentile of input phi   NaN\n"
                       " Target value of phi           0.74\n\n Calculation"),
            std::string::npos);
  EXPECT_EQ(count(r.out, "BEWARE"), 0);
  EXPECT_EQ(count(s.read("log.txt"), "location ignored"), 3);
}

// A species recorded only where no neighbourhood holds it: the factor leaves the range of
// a 32-bit real and the results are not numbers.
TEST(trend_run, species_that_no_sample_can_record) {
  Scratch s;
  s.write("wgt.txt", "A B 1\n");
  s.write("occ.txt", "A X 1\n");
  Res r = tk::test::run(exe, s.dir(), answers());
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(s.read("trend.txt"),
            "Species__  Time______ TFactor St_Dev _Count ___spt ___est N>0.00 N>0.98\n"
            "X          1              NaN    NaN      1    1.0    NaN      0      0\n");
  // Sample 1 writes the header of the rescaled frequency file even without a line.
  EXPECT_EQ(s.read("freq.txt"),
            "Location   Species    Pres  Freq__  Freq_1 SD_Frq1  Rank  Rank_1\n");
}

TEST(trend_run, empty_weight_file) {
  Scratch s;
  s.write("wgt.txt", "");
  s.write("occ.txt", "A X 1\n");
  Res r = tk::test::run(exe, s.dir(), answers());
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("    Number of samples             0\n"), std::string::npos);
  EXPECT_EQ(count(r.out, "percentile"), 0);
  EXPECT_EQ(s.read("stats.txt"), "");
  EXPECT_EQ(s.read("freq.txt"), "");
  EXPECT_EQ(s.read("trend.txt"),
            "Species__  Time______ TFactor St_Dev _Count ___spt ___est N>0.00 N>0.98\n");
}

// One sample: it is its own percentile.
TEST(trend_run, single_sample_percentile) {
  Scratch s;
  s.write("wgt.txt", "A A 1\n");
  s.write("occ.txt", "A X 1\nA Y 1\n");
  Res r = tk::test::run(exe, s.dir(), answers("", "0.5"));
  ASSERT_EQ(r.status, 0);
  // phi of f = 0.99999 twice (and nothing else) is 0.99999: shown 1.00, above the target.
  EXPECT_NE(r.out.find(" 98.5 percentile of input phi  1.00\n"), std::string::npos);
  EXPECT_EQ(count(r.out, " *** BEWARE *** \n"), 1);
  EXPECT_EQ(count(s.read("log.txt"), " *** BEWARE *** \n"), 1);
}

}  // namespace
