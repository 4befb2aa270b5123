// The trend program on hostile weight, occurrence and exclusion files and hostile answers.
// Where a value comes from the rescaling and fitting arithmetic, only the fields that the
// input alone decides are checked; variants of one input in other bytes must then give the
// very same console, log and files as the plain input.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "robust/harness.h"

namespace {

using robust::blanks;
using robust::Case;
using robust::columns;
using robust::crlf;
using robust::noeol;
using robust::pause;

const std::string exe = robust::guarded(EXE);
const std::string nul(1, '\0');

const std::string limits =
    " Input limits:\n"
    "    Number of samples =    4000\n"
    "    Number of species =    2000\n"
    "    Number of time periods =     100\n"
    "    Number of observations = 2000000\n"
    "    Number of neighbourhood weights =  500000\n";
const std::string asklog = " Type name of log file ...\n";
const std::string banner =
    "\n\n VELMORAN - Trend_analysis using local frequencies\n\n" + limits + "\n" + asklog;
const std::string askocc = " Type occurrence input file [sample species time] ...\n";
const std::string askwgt = " Type neighbourhood weight input file ...\n";
const std::string askexc =
    " Type file with species to exclude from benchmarks \n"
    "     or press <RETURN> if no exclusions...\n";
const std::string askstats = " Type name of sample stats output file...\n";
const std::string askfreq = " Type name of rescaled frequency file...\n";
const std::string asktrend = " Type name of trend output file...\n";
const std::string settings =
    " Type target value of local frequency phi (default=0.74)...\n"
    " Target value is 0.74\n\n"
    " Type value of Benchmark Limit (default=0.27)...\n"
    " Benchmark limit is 0.27\n\n";
const std::string reading =
    " Reading in smoothing weights from samples\n Sorting local frequency weights ...\n";
const std::string sorting =
    " Sorting main data ...\n Now doing second sort of reordered main data ...\n";
const std::string completion = "\n Calculation reached completion\n\n";
const std::string trendhead =
    "Species__  Time______ TFactor St_Dev _Count ___spt ___est N>0.00 N>0.98\n";

std::string a20(const std::string& name) { return (name + blanks(20)).substr(0, 20) + "\n"; }
std::string a10(const std::string& name) { return (name + blanks(10)).substr(0, 10); }

// The actual-numbers block.
std::string numbers(int nsa, int nsp, int ntp, int nobs, int nwt, int nexcl) {
  char b[400];
  std::snprintf(b, sizeof b,
                "\n Actual numbers in data\n"
                "    Number of samples      %8d\n    Number of species      %8d\n"
                "    Number of time periods %8d\n    Number of observations %8d\n"
                "    Neighbourhood weights  %8d\n    Benchmark exclusions   %8d\n\n",
                nsa, nsp, ntp, nobs, nwt, nexcl);
  return b;
}

std::string ignored(const std::string& sample) {
  return "*** " + a10(sample) +
         " location ignored - in species data but not listed in neighbourhood weights\n";
}

// The dialogue part of the log, with the exclusion answer's line as given.
std::string loghead(const std::string& exclusion) {
  return " Log file for VELMORAN\n\n" + limits + "\n" + asklog + a20("log") + askocc + a20("occ") +
         askwgt + a20("wgt") + askexc + exclusion + askstats + a20("stats") + askfreq +
         a20("freq") + asktrend + a20("trend") + settings;
}

const std::string dialogue =
    banner + askocc + askwgt + askexc + askstats + askfreq + asktrend + settings + reading;

// Answers for the files log, occ, wgt, the exclusion answer, stats, freq, trend, defaults.
std::string answers(const std::string& exclusion) {
  return "log\nocc\nwgt\n" + exclusion + "\nstats\nfreq\ntrend\n\n\n\n";
}

// Samples n1 < n2 < n3, species "\0c" < "a" < "\xe9x" and periods "2001" < "\xff9", in
// unsigned byte order. Two lines name samples that no weight line knows.
const std::string n1 = "A" + nul + "z", n2 = "\x80\x80", n3 = "\xff";
const std::string zc = nul + "c", ex = "\xe9x", p1 = "2001",
                  p2 = "\xff"
                       "9";
const std::string u1 = "u" + nul + "nknown", u2 = "\x01";
const std::string wgt = n1 + " " + n1 + " 1\n" + n1 + " " + n2 + " 3\n" + n2 + " " + n2 + " 1\n" +
                        n2 + " " + n1 + " 0.5\n" + n3 + " " + n3 + " 1\n" + n3 + " " + n1 + " 1\n";
const std::string occ = n1 + " a " + p1 + "\n" + n1 + " " + ex + " " + p1 + "\n" + n1 + " a " + p2 +
                        "\n" + n2 + " a " + p1 + "\n" + n2 + " " + zc + " " + p2 + "\n" + u1 +
                        " a " + p1 + "\n" + u2 + " zz " + p1 + "\n" + n3 + " " + zc + " " + p1 +
                        "\n" + n3 + " a " + p1 + "\n";
// \xe9x excluded (the CRLF is a line end); "  a" excludes nothing.
const std::string exc = ex + "\r\n  a\n";

Case base(std::string what, std::string w, std::string o, std::string x) {
  Case c;
  c.what = std::move(what);
  c.files = {{"wgt", std::move(w)}, {"occ", std::move(o)}, {"exc", std::move(x)}};
  c.answers = answers("exc");
  return c;
}

// The fixture in plain bytes: everything the input alone decides.
TEST(velmoran_robust, hostile_names_give_their_defined_fields) {
  const robust::Outcome o = robust::perform(exe, base("plain", wgt, occ, exc));
  ASSERT_EQ(o.run.status, 0);
  EXPECT_EQ(o.run.err, "");
  // Phi_in of n1: f = 0.75, 0.99999, 0.25 gives 0.812; n2: 0.667, 0.99999, 0.333 gives 0.778;
  // n3: 0.5, 0.99999, 0.5 gives 0.750. With 3 samples the percentile is the 2nd smallest.
  const std::string summary =
      "\n\n 98.5 percentile of input phi  0.78\n Target value of phi           0.74\n"
      "\n\n\n *** BEWARE *** \n Target value of phi may be too small\n\n";
  const std::string counts = numbers(3, 3, 2, 7, 6, 2);
  EXPECT_EQ(robust::shown(o.run.out),
            robust::shown(dialogue + counts + sorting + summary + completion + pause));
  EXPECT_EQ(robust::shown(o.files.at("log")),
            robust::shown(loghead(a20("exc")) + ignored(u1) + ignored(u2) + counts +
                          " Benchmark exclusions\n    " + a10(ex) + "\n    " + a10("  a") + "\n" +
                          summary + completion));
  // Sample stats: name, number, species count, Phi_in, Wgt_n2 ((1+3)^2 / 10, 1.5^2 / 1.25,
  // 2^2 / 2) and Spnum_in.
  EXPECT_EQ(robust::shown(columns(o.files.at("stats"), {{1, 31}, {40, 46}, {55, 64}})),
            robust::shown("Location  Loc_no  No_spp Phi_in| Wgt_n2|  Spnum_in\n" + a10(n1) +
                          "      1      2  0.812|   1.60|       2.0\n" + a10(n2) +
                          "      2      2  0.778|   1.80|       2.0\n" + a10(n3) +
                          "      3      2  0.750|   2.00|       2.0\n"));
  // Rescaled frequencies: name, species, presence, neighbourhood frequency, rank; equal
  // frequencies in species order.
  auto fr = [](const std::string& s, const std::string& sp, int pres, const char* f, int r) {
    char b[40];
    std::snprintf(b, sizeof b, "%4d%8s|%6d\n", pres, f, r);
    return a10(s) + " " + a10(sp) + " " + b;
  };
  EXPECT_EQ(
      robust::shown(columns(o.files.at("freq"), {{1, 34}, {51, 56}})),
      robust::shown("Location   Species    Pres  Freq__|  Rank\n" + fr(n1, "a", 1, "1.0000", 1) +
                    fr(n1, zc, 0, "0.7500", 2) + fr(n1, ex, 1, "0.2500", 3) +
                    fr(n2, "a", 1, "1.0000", 1) + fr(n2, zc, 1, "0.6667", 2) +
                    fr(n2, ex, 0, "0.3333", 3) + fr(n3, "a", 1, "1.0000", 1) +
                    fr(n3, zc, 1, "0.5000", 2) + fr(n3, ex, 0, "0.5000", 3)));
  // Trends: every species in every period, in byte order, with the count of samples.
  const std::string tr = o.files.at("trend");
  EXPECT_EQ(tr.substr(0, trendhead.size()), trendhead);
  EXPECT_EQ(robust::shown(columns(tr.substr(trendhead.size()), {{1, 21}, {37, 43}})),
            robust::shown(a10(zc) + " " + a10(p1) + "|      1\n" + a10(zc) + " " + a10(p2) +
                          "|      1\n" + a10("a") + " " + a10(p1) + "|      3\n" + a10("a") + " " +
                          a10(p2) + "|      1\n" + a10(ex) + " " + a10(p1) + "|      1\n" +
                          a10(ex) + " " + a10(p2) + "|      0\n"));
  // The species with no record in a period has the zero record.
  EXPECT_EQ(tr.substr(tr.size() - 72),
            a10(ex) + " " + a10(p2) + "   0.000  0.000      0    0.0    0.0      0      0\n");
}

// The same input in other bytes: every output byte as for the plain input.
TEST(velmoran_robust, noise_and_other_forms_change_nothing) {
  const robust::Outcome ref = robust::perform(exe, base("plain", wgt, occ, exc));
  ASSERT_EQ(ref.run.status, 0);
  const std::string mb(3 << 20, 'x');  // longer than any read buffer
  const std::string noise = "\r\nheader\r\n \t \r\n" + n1 + "\tY\t" + p1 + "\n" + blanks(200) +
                            "\nQ " + std::string(78, 'q') + " 1\n";
  std::vector<Case> cases = {
      base("CRLF and last lines without a line break", noeol(crlf(wgt)), noeol(crlf(occ)),
           noeol(exc)),
      base("blank, one-word and tab-joined lines at the top and between all lines",
           robust::interleave(wgt, noise), robust::interleave(occ, noise), exc),
      base("lines of megabytes",
           n1 + " " + n1 + " 1 " + mb + "\n" + mb + "\n" + wgt.substr(wgt.find('\n') + 1) + mb,
           blanks(3 << 20) + "S9 b 1\n" + occ + mb,
           // Only the first 10 columns of an exclusion line count.
           ex + blanks(8) + "past column 10 " + mb + "\r\n  a"),
      base("weights in other forms",
           n1 + " " + n1 + " 1.0E0\n" + n1 + " " + n2 + " 0.3E1\n" + n2 + " " + n2 + " +1.\n" + n2 +
               " " + n1 + " 5.D-1\n" + n3 + " " + n3 + " 10.E-1\n" + n3 + " " + n1 + " 0.1E+1\n",
           occ, exc),
      base("further words and wide gaps",
           "  " + n1 + "   " + n1 + "   1   1.0000 1.0000 10 20\n" + wgt.substr(wgt.find('\n') + 1),
           occ.substr(0, occ.size() - 1) + " extra words\n", exc),
  };
  {
    // Refused names at every prompt: folders, names cut short by a NUL (files "oc" and "ex"
    // exist and must not be opened; no file "lo" may be made), exclusion lists that do not
    // open, which are passed over without a notice; CRLF answers. A NUL or a tab in a number answer
    // makes it unconvertible: the value stays at its default.
    Case c = base("refused names, then good ones", wgt, occ, exc);
    c.files.push_back({"oc", occ});
    c.files.push_back({"ex", "a\n"});
    c.dirs = {"sub"};
    c.answers = "sub\nlo" + nul + "g\nlog\r\nsub\noc" + nul + "c\nocc\r\nsub\nwgt\r\nsub\nex" +
                nul + "c\nnofile\nexc\r\nsub\nstats\r\nsub\nfreq\r\nsub\ntrend\r\n0.6" + nul +
                "\r\n0.3\t\r\n\r\n";
    cases.push_back(c);
  }
  for (Case& c : cases) {
    c.out = ref.run.out;
    for (const char* f : {"log", "stats", "freq", "trend"}) c.want.push_back({f, ref.files.at(f)});
    if (c.what.rfind("refused", 0) == 0) {
      std::string& t = c.out;
      const std::string no = robust::nofile, ex2 = robust::exists;
      t.insert(t.find(askocc), ex2 + ex2);
      t.insert(t.find(askwgt), no + no);
      t.insert(t.find(askexc), no);
      t.insert(t.find(askfreq), ex2);
      t.insert(t.find(asktrend), ex2);
      t.insert(t.find(" Type target value"), ex2);
    }
    robust::play(exe, c);
  }
}

// 250 samples named with a byte from 128 up, 40 species, four periods: the progress lines
// show the names as they stand; a run again, and a run on a noisy CRLF copy of the inputs,
// give the very same bytes everywhere.
TEST(velmoran_robust, a_larger_input_with_hostile_names) {
  const char* periods[] = {"1990", "2000", "2010", "\xff"};
  auto name = [](int i) {
    char b[24];
    std::snprintf(b, sizeof b, "\xc0%03d", i);
    return std::string(b);
  };
  std::string w, o;
  int nwt = 0, nobs = 0, nsp = 0;
  for (int i = 1; i <= 250; ++i) {
    for (int d : {0, 1, -1, 2, -2}) {
      if (i + d < 1 || i + d > 250) continue;
      w += name(i) + " " + name(i + d) +
           (d == 0              ? " 1\n"
            : d == 1 || d == -1 ? " 0.5\n"
                                : " 0.25\n");
      ++nwt;
    }
    for (int j = 1; j <= 40; ++j)
      if ((i * 7 + j * 13) % 10 < 3) {
        char b[32];
        std::snprintf(b, sizeof b, " \xe0sp%02d ", j);
        o += name(i) + b + periods[(i + j) % 4] + "\n";
        ++nobs;
      }
  }
  for (int j = 1; j <= 40; ++j) {
    bool any = false;
    for (int i = 1; i <= 250; ++i) any = any || (i * 7 + j * 13) % 10 < 3;
    nsp += any;
  }
  Case c = base("plain", w, o, "");
  c.answers = answers("");
  const robust::Outcome ref = robust::perform(exe, c);
  ASSERT_EQ(ref.run.status, 0);
  EXPECT_EQ(ref.run.err, "");
  EXPECT_NE(
      ref.run.out.find(numbers(250, nsp, 4, nobs, nwt, 0) + " Sorting main data ...\n" +
                       " frequencies " + a10(name(100)) + " 100\n frequencies " + a10(name(200)) +
                       " 200\n rescaling " + a10(name(100)) + " 100\n rescaling " + a10(name(200)) +
                       " 200\n Now doing second sort of reordered main data ...\n"),
      std::string::npos)
      << robust::shown(ref.run.out);
  const std::string st = ref.files.at("stats");
  EXPECT_EQ(std::count(st.begin(), st.end(), '\n'), 251);
  EXPECT_EQ(st.substr(80 * 250, 17), a10(name(250)) + "    250");
  const std::string tr = ref.files.at("trend");
  EXPECT_EQ(std::count(tr.begin(), tr.end(), '\n'), 1 + nsp * 4);
  EXPECT_EQ(tr.substr(tr.size() - 72, 21), a10("\xe0sp40") + " " + a10("\xff"));

  const std::string noise = "\r\n \t\r\nword\r\n";
  std::vector<Case> cases = {c, base("noisy CRLF copy", noeol(crlf(robust::interleave(w, noise))),
                                     noeol(crlf(robust::interleave(o, noise))), "")};
  for (Case& v : cases) {
    v.answers = answers("");
    v.out = ref.run.out;
    for (const char* f : {"log", "stats", "freq", "trend"}) v.want.push_back({f, ref.files.at(f)});
    robust::play(exe, v);
  }
}

TEST(velmoran_robust, defined_results_of_odd_input) {
  std::vector<Case> cases;
  {
    // No weight lines: every occurrence line is ignored, logged once per stretch of one
    // sample; no sample stats, no rescaled frequencies, a trend file of its header, no
    // percentile summary.
    Case c =
        base("an empty weight file", "",
             n1 + " a 1\n" + n1 + " b 2\n" + u2 + " a 1\r\n" + n1 + " c 3\n\n" + u1 + " a 1", "");
    c.answers = answers("");
    c.out = dialogue + numbers(0, 0, 0, 0, 0, 0) + sorting + completion + pause;
    c.want = {{"log", loghead("<No exclusions>\n") + ignored(n1) + ignored(u2) + ignored(n1) +
                          ignored(u1) + numbers(0, 0, 0, 0, 0, 0) + completion},
              {"stats", ""},
              {"freq", ""},
              {"trend", trendhead}};
    cases.push_back(c);
  }
  {
    // An exclusion list of odd lines: a lone carriage return at the very end is part of the
    // name, a NUL name excludes its species, a blank line is a blank name, an empty one too.
    const std::string x = zc + "\n\n" + blanks(3) + "\n" + ex + "\r";
    Case c = base("an exclusion list of odd lines", wgt, occ, x);
    const robust::Outcome o = robust::perform(exe, c);
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.err, "");
    const std::string log = o.files.at("log");
    EXPECT_NE(
        log.find(numbers(3, 3, 2, 7, 6, 4) + " Benchmark exclusions\n    " + a10(zc) + "\n    " +
                 a10("") + "\n    " + a10("") + "\n    " + a10(ex + "\r") + "\n\n\n 98.5"),
        std::string::npos)
        << robust::shown(log);
  }
  {
    // A two-word occurrence line has a blank period, which sorts before every label; a
    // device opens as an exclusion list and holds no names.
    Case c = base("a blank period and an empty device as exclusion list", "A A 1\nB B 1\nA B 1\n",
                  "A X\nA X 2001\nB X\nB Y\n", "");
    c.answers = answers("/dev/null");
    const robust::Outcome o = robust::perform(exe, c);
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.err, "");
    const std::string counts = numbers(2, 2, 2, 4, 3, 0);
    EXPECT_NE(o.run.out.find(reading + counts + sorting), std::string::npos) << o.run.out;
    const std::string log = o.files.at("log");
    EXPECT_EQ(log.substr(0, loghead(a20("/dev/null")).size()), loghead(a20("/dev/null")));
    EXPECT_NE(log.find(settings + counts + "\n\n 98.5"), std::string::npos) << log;
    EXPECT_EQ(columns(o.files.at("trend"), {{1, 21}, {37, 43}}),
              "Species__  Time______| _Count\n"
              "X                    |      2\n"
              "X          2001      |      1\n"
              "Y                    |      1\n"
              "Y          2001      |      0\n");
  }
  {
    // A weight file as the weights program writes it, with a name of 10 characters: it runs
    // into the neighbour's column, so the line reads as sample Abcdefghij, neighbour 1.0000,
    // weight 1.0000. An 11-character name in the occurrence file is its first 10.
    Case c = base("names of 9, 10 and 11 characters",
                  "AbcdefghijAbcdefghi  1.0000 1.0000 1.0000     2     2\n"
                  "Abcdefghi Abcdefghi  1.0000 1.0000 1.0000     2     2\n",
                  "Abcdefghijk sp 1\nAbcdefghi sp 1\n", "");
    c.answers = answers("");
    const robust::Outcome o = robust::perform(exe, c);
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.err, "");
    EXPECT_NE(o.run.out.find(reading + numbers(3, 1, 1, 2, 2, 0) + sorting), std::string::npos)
        << o.run.out;
    EXPECT_EQ(o.files.at("log").find("location ignored"), std::string::npos);
    EXPECT_EQ(columns(o.files.at("stats"), {{1, 24}, {40, 46}}),
              "Location  Loc_no  No_spp| Wgt_n2\n"
              "1.0000          1      0|   0.00\n"
              "Abcdefghi       2      1|   1.00\n"
              "Abcdefghij      3      1|   1.00\n");
  }
  {
    // A weight of 1.0E38: its square leaves the 32-bit range, so Wgt_n2 and the spread of
    // the frequency are not numbers, while the frequency itself is 1.
    Case c = base("a huge weight", "A A 1.0E38\n", "A X 1\n", "");
    c.answers = answers("");
    const robust::Outcome o = robust::perform(exe, c);
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.err, "");
    EXPECT_EQ(columns(o.files.at("stats"), {{1, 24}, {40, 46}}),
              "Location  Loc_no  No_spp| Wgt_n2\nA               1      1|    NaN\n");
    EXPECT_EQ(columns(o.files.at("freq"), {{1, 34}, {43, 56}}),
              "Location   Species    Pres  Freq__| SD_Frq1  Rank\n"
              "A          X             1  1.0000|     NaN     1\n");
  }
  {
    // An infinite weight onto a sample without records: 0 times infinity spreads NaN into
    // every frequency of A, also of the species that B lacks. A's phi, Wgt_n2 and sums are
    // not numbers; no frequency exceeds 0.00005, so no rescaled frequency line; with every
    // chance NaN the fits are NaN; the percentile is NaN and gives no warning.
    Case c = base("an infinite weight", "A A 1\nA B 1.0E39\n", "A X 1\nA Y 1\n", "");
    c.answers = answers("");
    const std::string counts = numbers(2, 2, 1, 2, 2, 0);
    const std::string summary =
        "\n\n 98.5 percentile of input phi   NaN\n Target value of phi           0.74\n";
    c.out = dialogue + counts + sorting + summary + completion + pause;
    c.want = {
        {"log", loghead("<No exclusions>\n") + counts + summary + completion},
        {"stats",
         "Location  Loc_no  No_spp Phi_in  Alpha  Wgt_n2 Phi_out  Spnum_in Spnum_out Iter\n"
         "A               1      2    NaN    NaN     NaN     NaN       NaN       NaN  101\n"
         "B               2      0    NaN    NaN    0.00     NaN       0.0       NaN  101\n"},
        {"freq", "Location   Species    Pres  Freq__  Freq_1 SD_Frq1  Rank  Rank_1\n"},
        {"trend", trendhead +
                      "X          1              NaN    NaN      1    1.0    NaN      0      0\n"
                      "Y          1              NaN    NaN      1    1.0    NaN      0      0\n"}};
    cases.push_back(c);
  }
  {
    // All 20 frequencies of A are NaN: their keys rank in the order of the heap sort, which
    // puts species 2 first, so X02 alone is A's benchmark. A recorded X02 in period 1 only:
    // its effort there is 1 (weight 1) and in period 2 is 1e-7 (weight 0.005), which shows
    // in ___spt of X01.
    std::string o;
    for (int j = 1; j <= 20; ++j)
      o += "A X" + std::string(j < 10 ? "0" : "") + std::to_string(j) + " 1\n";
    o += "A X01 2\n";
    Case c = base("NaN frequencies in heap-sort order", "A A 1\nA B 1.0E39\n", o, "");
    c.answers = answers("");
    const robust::Outcome r = robust::perform(exe, c);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.err, "");
    std::string want =
        "Species__  Time______| _Count ___spt\n"
        "X01        1         |      1    1.0\n"
        "X01        2         |      1    0.0\n";
    for (int j = 2; j <= 20; ++j) {
      const std::string sp = "X" + std::string(j < 10 ? "0" : "") + std::to_string(j);
      want += a10(sp) + " 1         |      1    1.0\n" + a10(sp) + " 2         |      0    0.0\n";
    }
    EXPECT_EQ(columns(r.files.at("trend"), {{1, 21}, {37, 50}}), want);
  }
  {
    // A weight of -1.0E-10 cancels the 1e-10 of its division: the weight factor is not
    // finite, so A's frequency of X (present) is minus infinity and that of Y (absent) is
    // 0 times it, NaN. Spnum_in shows the NaN; A's fits are NaN.
    Case c =
        base("a weight that cancels its division", "A A -1.0E-10\nB B 1\n", "A X 1\nB Y 1\n", "");
    c.answers = answers("");
    const robust::Outcome r = robust::perform(exe, c);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.err, "");
    EXPECT_EQ(columns(r.files.at("stats"), {{1, 31}, {40, 46}, {55, 64}}),
              "Location  Loc_no  No_spp Phi_in| Wgt_n2|  Spnum_in\n"
              "A               1      1    NaN|   0.00|       NaN\n"
              "B               2      1  1.000|   1.00|       1.0\n");
    EXPECT_EQ(columns(r.files.at("trend"), {{1, 29}, {37, 50}, {58, 71}}),
              "Species__  Time______ TFactor| _Count ___spt| N>0.00 N>0.98\n"
              "X          1              NaN|      1    0.0|      0      0\n"
              "Y          1              NaN|      1    1.0|      1      0\n");
  }
  {
    // X is recorded in period 2 at B, whose chance is 0, and can reach only A, poorly
    // recorded then (weight 0.005): the factor grows past the 32-bit range, after which a
    // chance of 0 gives 0 times infinity, NaN, in the expected number.
    Case c = base("a factor that leaves the range", "A A 1\nB C 1\nC C 1\n",
                  "A X 1\nB X 2\nB Y 2\nC Y 2\n", "");
    c.answers = answers("");
    const robust::Outcome r = robust::perform(exe, c);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.err, "");
    EXPECT_NE(r.files.at("trend").find(
                  "\nX          2              NaN    NaN      1    1.0    NaN      1      0\n"),
              std::string::npos)
        << r.files.at("trend");
  }
  {
    // A line that brings the 2001st species and the 101st period at once: the species limit
    // is checked first. The run stops before any result is written.
    std::string o;
    for (int j = 1; j <= 2000; ++j) o += "A X" + std::to_string(j) + " 1\n";
    for (int t = 2; t <= 100; ++t) o += "A X1 " + std::to_string(t) + "\n";
    o += "A NEW 101\nA X1 1\n";
    Case c = base("two limits on one line", "A A 1\n", o, "");
    c.answers = answers("");
    const std::string stop = " Number of species exceeds maximum which is   2000\n";
    c.out = dialogue + stop + pause;
    c.want = {
        {"log", loghead("<No exclusions>\n") + stop}, {"stats", ""}, {"freq", ""}, {"trend", ""}};
    cases.push_back(c);
  }
  for (const Case& c : cases) robust::play(exe, c);
}

TEST(velmoran_robust, hostile_answers_end_the_run) {
  // The end of the console input in the middle of the exclusion answers, and a number answer
  // that never comes: one report line, status 1, the log holding what was written so far.
  Case c = base("end of input while exclusion names are refused", wgt, occ, exc);
  c.answers = "log\nocc\nwgt\nnofile\nsub\n";
  c.dirs = {"sub"};
  c.status = 1;
  c.err = "velmoran: ";
  c.out = banner + askocc + askwgt + askexc;
  c.want = {{"log", " Log file for VELMORAN\n\n" + limits + "\n" + asklog + a20("log") + askocc +
                        a20("occ") + askwgt + a20("wgt") + askexc}};
  robust::play(exe, c);
}

}  // namespace
