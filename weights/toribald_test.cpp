// The weights program run end to end in scratch folders with scripted answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/testrun.h"

namespace {

using Result = tk::test::Run;
using tk::test::Scratch;

// Expected console text up to and including the last prompt, to which the tests append what
// follows. Spacing comes from the banner's field widths: 5000000 has seven digits in a field of
// nine, hence the two blanks before it.
const std::string head =
    "\n\n TORIBALD - Neighbourhood similarity based on training-set species and physical "
    "proximity\n\n NOTE PARAMETER LIMITS: Sites 4000 Species 10000 Training-set number of "
    "records  5000000\n\n"
    " Type name of input file with Training-set species data [sample species] ....\n"
    " Type name of input file with physical distances ....\n"
    " Type name of Training-set similarity output file ...\n"
    " Type name of weights output file for use in Velmoran ...\n"
    " Type number of neighbours to include ...\n";
using tk::test::pause;

// Answers for training file t.txt, distance file d.txt, outputs s.txt and w.txt.
std::string answers(const std::string& neigh) {
  // The empty line at the end answers the closing pause; without it the run ends with status 1 for
  // lack of console input. neigh goes in as typed, so a test can pass text that is not a number.
  return "t.txt\nd.txt\ns.txt\nw.txt\n" + neigh + "\n\n";
}

// Leaves the two output files in the scratch folder, so the caller reads them through the same s
// after the run.
Result runwith(const Scratch& s, const std::string& train, const std::string& dist,
               const std::string& neigh) {
  s.write("t.txt", train);
  s.write("d.txt", dist);
  return tk::test::run(EXE, s.dir(), answers(neigh));
}

// The lines of a text.
std::vector<std::string> lines(const std::string& t) {
  // A final newline adds no empty last line, a last line without one is still kept, and an empty
  // text gives no lines. The line counts in the tests rest on this.
  std::vector<std::string> r;
  size_t b = 0;
  while (b < t.size()) {
    size_t e = t.find('\n', b);
    if (e == std::string::npos) e = t.size();
    r.push_back(t.substr(b, e - b));
    b = e + 1;
  }
  return r;
}

// Three samples; only S001's neighbours are listed, S003 shares no species with the others.
// S001 and S002 share 5 of their 8 species each: 2 * 5 / 16 = 0.625.
const std::string exTrain =
    "S001 A\nS001 B\nS001 C\nS001 D\nS001 E\nS001 F\nS001 G\nS001 H\n"
    "S002 A\nS002 B\nS002 C\nS002 D\nS002 E\nS002 I\nS002 J\nS002 K\nS003 Z\n";
// The largest rank is 20 although only three lines are listed, so the distance weights are scaled
// by 20 and not by 3.
const std::string exDist =
    "S001      S001          1     0.\n"
    "S001      S002          3   120.\n"
    "S001      S003         20   900.\n";

// Follows one small input through both output files. S001 lists all three samples, so its
// coefficients are scaled by 1000000 and show at full size, while the unlisted pairs of S002 and
// S003 round to 0.000. S003 shares nothing with S001, and scaling leaves that 0, so it comes last
// in S001's ranking even though it is listed.
TEST(toribald, exampleLinesOfRankTwoOfTenAndDistanceRankThreeOfTwenty) {
  Scratch s;
  Result r = runwith(s, exTrain, exDist, "10");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The input has 17 training lines, 3 distance lines and 3 samples, all below the progress steps,
  // so no progress line may appear.
  EXPECT_EQ(r.out, head + " Sorting main data ...\n Sort completed\n neigh,neigh1 10 20\n" + pause);
  EXPECT_EQ(s.read("s.txt"),
            "S001      S001          1 1.000\n"
            "S001      S002          2 0.625\n"
            "S001      S003          3 0.000\n"
            // S002 and S003 have no listed neighbours: coefficients of at most 1 show 0.000.
            "S002      S002          1 0.000\n"
            "S002      S001          2 0.000\n"
            "S002      S003          3 0.000\n"
            // Equal values: the higher sample number first.
            "S003      S003          1 0.000\n"
            "S003      S002          2 0.000\n"
            "S003      S001          3 0.000\n");
  // The three weights are the product, the weight of the similarity rank and the weight of the
  // distance rank. For S002 with S001 that is 0.9606 * 0.9900 = 0.9510, followed by neigh and
  // neigh1.
  EXPECT_EQ(s.read("w.txt"),
            "S001      S001       1.0000 1.0000 1.0000    10    20\n"
            "S001      S002       0.9227 0.9606 0.9606    10    20\n"
            // Rank 3 of 10 (0.8493) and distance rank 20 of 20 (0.0000904): still above 0.00005.
            "S001      S003       0.0001 0.8493 0.0001    10    20\n"
            // Unlisted: distance rank 0, (1 - (1/20)^2)^4 = 0.9900.
            "S002      S002       0.9900 1.0000 0.9900    10    20\n"
            "S002      S001       0.9510 0.9606 0.9900    10    20\n"
            "S002      S003       0.8409 0.8493 0.9900    10    20\n"
            "S003      S003       0.9900 1.0000 0.9900    10    20\n"
            "S003      S002       0.9510 0.9606 0.9900    10    20\n"
            "S003      S001       0.8409 0.8493 0.9900    10    20\n");
}

// A small chain: a distance file as the distance program writes it, each sample heading its
// own list, a training set without repeated lines, 4 neighbours of 3 listed.
TEST(toribald, chainFixtureMatchesReviewedFiles) {
  // The expected files are compared byte for byte, so a change in spacing fails here as much as a
  // change in a value.
  const std::string dir = std::string(TESTDATA) + "/chain/";
  Scratch s;
  Result r = runwith(s, tk::test::slurp(dir + "train.txt"), tk::test::slurp(dir + "dist.txt"), "4");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, tk::test::slurp(dir + "console.exp"));
  std::string sim = s.read("s.txt"), wt = s.read("w.txt");
  EXPECT_EQ(sim, tk::test::slurp(dir + "sim.exp"));
  EXPECT_EQ(wt, tk::test::slurp(dir + "wt.exp"));

  // Every sample's first record pairs it with itself.
  std::vector<std::string> sl = lines(sim), wl = lines(wt);
  // Six samples with four ranks each. The loops that step by four depend on this count, hence the
  // assertion that ends the test at once.
  ASSERT_EQ(sl.size(), 24u);
  for (size_t k = 0; k < sl.size(); k += 4) {
    // Both names are padded to ten columns, so the two halves can be compared without trimming.
    EXPECT_EQ(sl[k].substr(0, 10), sl[k].substr(10, 10));
    EXPECT_EQ(sl[k].substr(20), "    1 1.000");
  }
  // Pairs of too small a weight are left out of the weight file, so a sample's lines need not come
  // in fours. The self pairs are therefore found by their equal names and counted.
  size_t heads = 0;
  for (const std::string& l : wl)
    if (l.substr(0, 10) == l.substr(10, 10)) {
      ++heads;
      EXPECT_EQ(l.substr(20), " 1.0000 1.0000 1.0000     4     3");
    }
  EXPECT_EQ(heads, 6u);
  // Fill-up: the 4th rank goes to an unlisted sample, shown as 0.000, with the distance-rank
  // weight of rank 0, (1 - (1/3)^2)^4 = 0.6243.
  for (size_t k = 3; k < sl.size(); k += 4) EXPECT_EQ(sl[k].substr(25), " 0.000");
}

// One row of the table below: the inputs and the complete text expected in each output. An empty
// sim or wt means that the file must hold nothing.
struct Bad {
  const char* name;
  std::string train, dist, neigh;
  std::string console;  // what follows the dialogue, before the closing pause
  std::string sim, wt;
};

// Odd but readable input must end normally, with status 0, nothing on the error stream and an
// exact result.
TEST(toribald, badInputsGiveDefinedResults) {
  // One shared species and one line each give a coefficient of 2 * 1 / (1 + 1) = 1 for every pair,
  // so only the listing and the tie rule decide the order.
  const std::string two = "S1 a\nS2 a\n";
  // With no positive rank stored, this line is all that the weight file holds; the similarity file
  // is still written.
  const std::string nomatch = " Unrecognized sample names in distance data\n";
  const std::string sorted = " Sorting main data ...\n Sort completed\n";
  // A tab is one character of the name, so each literal is ten characters long. In byte order the
  // name starting with a tab comes before the capital letters.
  const std::string tabT = "\tT        ", Ttab = "T\tab      ";
  // Two rows need arithmetic to follow. A pair listed twice is scaled twice, from 1 to 1e12, and
  // shows as 1000000, too wide for its six columns, hence the asterisks. Its last rank 2 wins, but
  // neigh1 stays 3 from the earlier listing, so the distance weight is (1 - (1/3)^2)^4 = 0.6243.
  // Seven listings would give 1e42, beyond the largest 32-bit float of about 3.4e38, hence Inf.
  const std::vector<Bad> cases = {
      {"empty distance file", two, "", "2", sorted + " neigh,neigh1 2 0\n",
       // Equal values 1.0: the higher sample number first, even before the sample itself.
       "S1        S2            1 0.000\nS1        S1            2 0.000\n"
       "S2        S2            1 0.000\nS2        S1            2 0.000\n",
       nomatch},
      {"empty training file", "", "S1 S1 1\n", "3", sorted + " neigh,neigh1 3 0\n", "", nomatch},
      {"unknown names are passed over", two, "X1 S1 1\nS1 S2 2\nS1 X2 5\nX3 X4 9\n", "1",
       sorted + " neigh,neigh1 1 2\n",
       "S1        S2            1 1.000\nS2        S2            1 0.000\n",
       // Distance rank 2 of 2, and the unlisted rank 0 of 2: both (1 - (1/2)^2)^4.
       "S1        S2         0.3164 1.0000 0.3164     1     2\n"
       "S2        S2         0.3164 1.0000 0.3164     1     2\n"},
      {"no known names at all", two, "X1 S1 1\nS1 X2 2\n", "1", sorted + " neigh,neigh1 1 0\n",
       "S1        S2            1 0.000\nS2        S2            1 0.000\n", nomatch},
      {"a rank that is no number is rank 0, still scaled", two, "S1 S2 abc\n", "1",
       sorted + " neigh,neigh1 1 0\n",
       "S1        S2            1 1.000\nS2        S2            1 0.000\n", nomatch},
      {"a pair listed twice", two + "S3 b\n", "S1 S2 3\nS1 S1 1\nS1 S2 2\n", "2",
       sorted + " neigh,neigh1 2 3\n",
       "S1        S2            1******\nS1        S1            2 1.000\n"
       "S2        S2            1 0.000\nS2        S1            2 0.000\n"
       "S3        S3            1 0.000\nS3        S2            2 0.000\n",
       "S1        S2         0.6243 1.0000 0.6243     2     3\n"
       "S1        S1         0.3164 0.3164 1.0000     2     3\n"
       "S2        S2         0.6243 1.0000 0.6243     2     3\n"
       "S2        S1         0.1975 0.3164 0.6243     2     3\n"
       "S3        S3         0.6243 1.0000 0.6243     2     3\n"
       "S3        S2         0.1975 0.3164 0.6243     2     3\n"},
      {"a pair listed seven times leaves the 32-bit range", two,
       "S1 S1 1\nS1 S2 2\nS1 S2 2\nS1 S2 2\nS1 S2 2\nS1 S2 2\nS1 S2 2\nS1 S2 2\n", "2",
       sorted + " neigh,neigh1 2 2\n",
       "S1        S2            1   Inf\nS1        S1            2 1.000\n"
       "S2        S2            1 0.000\nS2        S1            2 0.000\n",
       "S1        S2         0.3164 1.0000 0.3164     2     2\n"
       "S1        S1         0.3164 0.3164 1.0000     2     2\n"
       "S2        S2         0.3164 1.0000 0.3164     2     2\n"
       "S2        S1         0.1001 0.3164 0.3164     2     2\n"},
      {"ranks beyond the 32-bit range and below 1", two, "S1 S2 1.0E38\nS2 S2 -5\n", "1",
       sorted + " neigh,neigh1 1 2147483647\n",
       "S1        S2            1 1.000\nS2        S2            1 1.000\n",
       // S1's only neighbour has the largest rank: weight 0, not written.
       "S2        S2         1.0000 1.0000 1.0000     1******\n"},
      {"a repeated training line", "S1 a\nS1 a\nS1 b\nS2 a\n", "S1 S1 1\nS2 S2 1\nS1 S2 2\n", "2",
       sorted + " neigh,neigh1 2 2\n",
       // S1: 3 lines, 2 distinct species: 2 * 2 / 6; with S2: 2 * 1 / 4.
       "S1        S1            1 0.667\nS1        S2            2 0.500\n"
       "S2        S2            1 1.000\nS2        S1            2 0.000\n",
       "S1        S1         1.0000 1.0000 1.0000     2     2\n"
       "S1        S2         0.1001 0.3164 0.3164     2     2\n"
       "S2        S2         1.0000 1.0000 1.0000     2     2\n"
       "S2        S1         0.1001 0.3164 0.3164     2     2\n"},
      {"neigh of 0", two, "S1 S1 1\n", "0", sorted + " neigh,neigh1 0 1\n", "", ""},
      {"neigh negative", two, "S1 S1 1\n", "-3", sorted + " neigh,neigh1 -3 1\n", "", ""},
      {"a lone comma leaves neigh at 0", two, "S1 S1 1\n", ",", sorted + " neigh,neigh1 0 1\n", "",
       ""},
      {"neigh above the number of samples", two, "S1 S1 1\n", "  5 more",
       sorted + " neigh,neigh1 5 1\n",
       "S1        S1            1 1.000\nS1        S2            2 0.000\n"
       "S2        S2            1 0.000\nS2        S1            2 0.000\n",
       // With neigh1 = 1 an unlisted sample's distance-rank weight is (1 - 1^2)^4 = 0.
       "S1        S1         1.0000 1.0000 1.0000     5     1\n"},
      {"blank lines, tabs, CRLF, names of 9, 10 and 11 characters",
       "\r\nAbcdefghi a\r\n   \r\nAbcdefghij a\r\nAbcdefghijk b\r\n\tT x\r\nT\tab a\r\n",
       // A 10-character name runs into the neighbour field: its line names neighbour "2".
       "Abcdefghi Abcdefghij    2     5.\r\n\r\nAbcdefghijAbcdefghi     2     5.\r\n"
       "Abcdefghi Abcdefghi     1     0.\r\n",
       "2", sorted + " neigh,neigh1 2 2\n",
       // Names with tabs, padded to their 10 columns.
       tabT + tabT + "    1 0.000\n" + tabT + Ttab +
           "    2 0.000\n"
           "Abcdefghi Abcdefghi     1 1.000\nAbcdefghi Abcdefghij    2 0.667\n"
           "AbcdefghijAbcdefghij    1 0.000\nAbcdefghij" +
           Ttab + "    2 0.000\n" + Ttab + Ttab + "    1 0.000\n" + Ttab +
           "Abcdefghi     2 0.000\n",
       tabT + tabT + " 0.3164 1.0000 0.3164     2     2\n" + tabT + Ttab +
           " 0.1001 0.3164 0.3164     2     2\n"
           "Abcdefghi Abcdefghi  1.0000 1.0000 1.0000     2     2\n"
           "Abcdefghi Abcdefghij 0.1001 0.3164 0.3164     2     2\n"
           "AbcdefghijAbcdefghij 0.3164 1.0000 0.3164     2     2\n"
           "Abcdefghij" +
           Ttab + " 0.1001 0.3164 0.3164     2     2\n" + Ttab + Ttab +
           " 0.3164 1.0000 0.3164     2     2\n" + Ttab +
           "Abcdefghi  0.1001 0.3164 0.3164     2     2\n"},
  };
  for (const Bad& c : cases) {
    // Each case needs a fresh folder, because the program refuses an output name that already
    // exists and would ask again, shifting all later answers.
    Scratch s;
    Result r = runwith(s, c.train, c.dist, c.neigh);
    // The case name is added to each failure message, since all rows share these same checks.
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.out, head + c.console + pause) << c.name;
    EXPECT_EQ(s.read("s.txt"), c.sim) << c.name;
    EXPECT_EQ(s.read("w.txt"), c.wt) << c.name;
  }
}

// Sizes are chosen to reach each progress step exactly once: 100 samples of 200 species make 20000
// training lines, the distance file has 20000 lines, and the 100 samples reach the output step.
TEST(toribald, progressLinesEvery20000LinesAnd100Samples) {
  std::string train, dist;
  char b[64];
  for (int i = 1; i <= 100; ++i)
    for (int j = 1; j <= 200; ++j) std::snprintf(b, sizeof b, "S%03d sp%03d\n", i, j), train += b;
  // None of these names is a training sample, so every distance line is passed over and neigh1
  // stays 0, yet the lines still count towards the progress message.
  for (int k = 1; k <= 20000; ++k)
    std::snprintf(b, sizeof b, "X%05d Y%05d %d\n", k, k, k), dist += b;
  Scratch s;
  Result r = runwith(s, train, dist, "1");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, head +
                       " 20000 Dist X20000    Y20000    20000     \n"
                       " 20000 Spdata S100      sp200               \n"
                       " Sorting main data ...\n Sort completed\n"
                       "  Calculating totals 20000\n"
                       "  Similarities 20000\n"
                       // The line handled last before the 20000th distance record.
                       " 20000 Dist X19999    Y19999    \n"
                       " Writing output  S100       100\n"
                       " neigh,neigh1 1 0\n" +
                       pause);
  EXPECT_EQ(s.read("w.txt"), " Unrecognized sample names in distance data\n");
  // With neigh at 1 each of the 100 samples gets one line, although no pair is listed.
  EXPECT_EQ(lines(s.read("s.txt")).size(), 100u);
}

// Feeds the program one more answer on each pass and checks that it stops with the same message
// wherever the input runs out.
TEST(toribald, endOfConsoleInputAtEachPrompt) {
  const std::string all = answers("1");
  size_t cut = 0;
  for (int k = 0; k <= 5; ++k) {  // no answer, 1 to 4 file names, the number: then the pause
    Scratch s;
    s.write("t.txt", "S1 a\n");
    s.write("d.txt", "S1 S1 1\n");
    // cut is the length of the first k answers with their newlines, so the input always ends
    // between two answers and never inside one.
    Result r = tk::test::run(EXE, s.dir(), all.substr(0, cut));
    EXPECT_EQ(r.status, 1) << k;
    EXPECT_EQ(r.err, "toribald: end of console input\n") << k;
    // The number of prompts shown grows with k, so only the opening part, common to all passes, is
    // compared.
    EXPECT_EQ(r.out.substr(0, 100), head.substr(0, 100)) << k;
    // An output file is created as soon as its name is accepted, before the next prompt: the third
    // answer brings s.txt into being and the fourth w.txt, even though the run then fails.
    EXPECT_EQ(s.exists("s.txt"), k >= 3) << k;
    EXPECT_EQ(s.exists("w.txt"), k >= 4) << k;
    // Here only the answer to the closing pause is missing. The results are already complete and
    // closed by then, so they must be right despite status 1.
    if (k == 5) {
      EXPECT_EQ(r.out,
                head + " Sorting main data ...\n Sort completed\n neigh,neigh1 1 1\n" + pause);
      EXPECT_EQ(s.read("s.txt"), "S1        S1            1 1.000\n");
    }
    // Moves past the next newline, which adds exactly one answer for the following pass.
    cut = all.find('\n', cut) + 1;
  }
}

// The number must end at a blank, a comma or the line's end: "  5 more" is taken as 5 in the table
// above, whereas "3x" and "12.5" are refused.
TEST(toribald, answerThatIsNotAWholeNumberEndsTheRun) {
  for (const char* a : {"abc", "12.5", "-", "3x"}) {
    Scratch s;
    Result r = runwith(s, "S1 a\n", "S1 S1 1\n", a);
    EXPECT_EQ(r.status, 1) << a;
    EXPECT_EQ(r.err, std::string("toribald: the answer is not a whole number: ") + a + "\n");
    // The console stops after the last prompt, with no closing pause, unlike a run that meets a
    // capacity limit.
    EXPECT_EQ(r.out, head) << a;
    // Both outputs were opened before the number was asked for, so they are left behind empty.
    EXPECT_EQ(s.read("s.txt"), "") << a;
    EXPECT_EQ(s.read("w.txt"), "") << a;
  }
}

TEST(toribald, fileNamesAreAskedForAgain) {
  Scratch s;
  s.write("t.txt", "S1 a\n");
  s.write("d.txt", "S1 S1 1\n");
  // The first answer names no file and is asked for again. The fourth offers t.txt as the
  // similarity file, which is refused because it exists, and s.txt then takes its place.
  Result r = tk::test::run(EXE, s.dir(), "nofile\nt.txt\nd.txt\nt.txt\ns.txt\nw.txt\n1\n\n");
  const std::string missing = "\n  *** ERROR *** File does not exist\n Type another name\n";
  const std::string exists = "\n  *** ERROR *** File already exists\n Type another name\n";
  std::string want = head;
  // Each message belongs just before the prompt that follows the corrected answer. The second
  // position is searched for after the first insertion, so the shift is already included.
  want.insert(want.find(" Type name of input file with physical"), missing);
  want.insert(want.find(" Type name of weights output"), exists);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, want + " Sorting main data ...\n Sort completed\n neigh,neigh1 1 1\n" + pause);
  EXPECT_EQ(s.read("t.txt"), "S1 a\n");  // the existing file is not touched
  EXPECT_EQ(s.read("s.txt"), "S1        S1            1 1.000\n");
}

}  // namespace
