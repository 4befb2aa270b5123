// The distance program run as a whole: dialogue, console transcript, distance file, with
// scripted answers in a scratch folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/testrun.h"

namespace {

// Runs the built program as a separate process in a scratch folder and compares its exit status,
// console output, error output and distance file with exact text. Most cases go through `runlocs`,
// which writes the location file and scripts the answers; tests of refused names or input that
// ends early call the runner directly. Expected output is put together from the prompt constants
// in the order the program asks, so a changed prompt or column width shows up in many tests.
const std::string exe = EXE;

// The dialogue is kept in pieces because a run whose input ends early prints only a leading part:
// `banner` already holds the first question, and each later question follows an accepted answer.
const std::string banner =
    "\n\n QUENDIRA - Sample distances in neighbourhoods\n\n"
    " Type name of file with locations ....\n";
const std::string askout = " Type name of output file with neighbourhood distances ...\n";
const std::string askn = " Type number of neighbours to include ...\n";
const std::string dialogue = banner + askout + askn;
using tk::test::pause;

struct Result {
  tk::test::Run run;
  std::string file;  // the distance file; "(missing)" when it was not created
};

// Runs the program on the location file `locs` with the number answer `nn`.
Result runlocs(const std::string& locs, const std::string& nn) {
  tk::test::Scratch s;
  s.write("loc", locs);
  // The answers are location file, output file, number of neighbours, then an empty line for the
  // closing pause. Without that last line the run would end with status 1.
  Result r{tk::test::run(exe, s.dir(), "loc\nout\n" + nn + "\n\n"), "(missing)"};
  // An output file that was created but left empty gives "", which stays distinct from
  // "(missing)".
  if (s.exists("out")) r.file = s.read("out");
  return r;
}

// A sample counts as its own neighbour, so 2 gives itself and one other. C chooses B, at sqrt(9 +
// 36) = 6.7, printed as 7., over A at 10.
TEST(quendira_test, three_samples_example) {
  const Result r = runlocs("A 0 0\nB 3 4\nC 0 10\n", "2");
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.run.out, dialogue + pause);
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.file,
            "A         A             1     0.\n"
            "A         B             2     5.\n"
            "B         B             1     0.\n"
            "B         A             2     5.\n"
            "C         C             1     0.\n"
            "C         B             2     7.\n");
}

// The sample itself gets no special place in a tie: X stands second in its own block. Blocks
// follow name order, not the file's order X, W, Z.
TEST(quendira_test, samples_at_one_spot_rank_by_name) {
  // X and W at one place: W, the smaller name, comes first in both blocks.
  const Result r = runlocs("X 5 5\nW 5 5\nZ 8 9\n", "3");
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.file,
            "W         W             1     0.\n"
            "W         X             2     0.\n"
            "W         Z             3     5.\n"
            "X         W             1     0.\n"
            "X         X             2     0.\n"
            "X         Z             3     5.\n"
            "Z         Z             1     0.\n"
            "Z         W             2     5.\n"
            "Z         X             3     5.\n");
}

TEST(quendira_test, bad_input) {
  // Distances for A at 0, 0 and B at 3, 4, shared by the cases whose odd input must change nothing
  // in the result.
  const std::string ab =
      "A         A             1     0.\n"
      "A         B             2     5.\n"
      "B         B             1     0.\n"
      "B         A             2     5.\n";
  struct Case {
    const char* what;
    // `nn` is text, so that answers such as a lone comma can be typed.
    std::string locs, nn, file;
  };
  // Numbers are chosen so that a misreading shows. The word 0000012345 cut to nine characters is
  // 1234, not 12345. In the asterisk case 99999.4 still rounds to five digits, while 99999.5
  // rounds to 100000, too wide for the field. In the last case A's distance to itself is infinity
  // minus infinity, NaN, which compares false with everything; its place depends on the steps of
  // the sort, so another algorithm could reorder A's block.
  const std::vector<Case> cases = {
      {"a header line is a sample at 0, 0", "Sample East North\nA 3 4\n", "2",
       "A         A             1     0.\n"
       "A         Sample        2     5.\n"
       "Sample    Sample        1     0.\n"
       "Sample    A             2     5.\n"},
      {"a line of two words has northing 0", "A 3\nB 3 4\n", "2",
       "A         A             1     0.\n"
       "A         B             2     4.\n"
       "B         B             1     0.\n"
       "B         A             2     4.\n"},
      {"a northing word of 10 characters loses its last", "A 0 0000012345\nB 0 0\n", "2",
       "A         A             1     0.\n"
       "A         B             2  1234.\n"
       "B         B             1     0.\n"
       "B         A             2  1234.\n"},
      {"words that are not numbers, or an exponent without a point, read 0",
       "A abc 1E3\nB 1.5E3 0\n", "2",
       "A         A             1     0.\n"
       "A         B             2  1500.\n"
       "B         B             1     0.\n"
       "B         A             2  1500.\n"},
      {"a name on several lines takes its last coordinates", "A 0 0\nB 10 0\nA 7 0\n", "2",
       "A         A             1     0.\n"
       "A         B             2     3.\n"
       "B         B             1     0.\n"
       "B         A             2     3.\n"},
      {"blank and one-word lines are passed over, also first",
       "lonely\n\n   \nA 0 0\n \nB 6 8\nalone\n", "2",
       "A         A             1     0.\n"
       "A         B             2    10.\n"
       "B         B             1     0.\n"
       "B         A             2    10.\n"},
      {"tabs belong to words", "A\t0\t0\nA 1 1\nB 1\t2 3\n", "2",
       "A         A             1     0.\n"
       "A         B             2     2.\n"
       "B         B             1     0.\n"
       "B         A             2     2.\n"},
      {"CRLF line ends", "A 0 0\r\nB 3 4\r\n", "2", ab},
      {"a last line without a line break", "A 0 0\nB 3 4", "2", ab},
      {"no neighbours", "A 0 0\nB 3 4\n", "0", ""},
      {"a negative number of neighbours", "A 0 0\nB 3 4\n", "-3", ""},
      {"a lone comma gives no number", "A 0 0\nB 3 4\n", ",", ""},
      {"more neighbours than samples: each whole list", "A 0 0\nB 3 4\n", "5", ab},
      {"an empty location file", "", "3", ""},
      {"distances of 99999.5 and more are asterisks",
       "A 0 0\nB 99999.4 0\nC 0 99999.5\nD 0 -100000\n", "2",
       "A         A             1     0.\n"
       "A         B             2 99999.\n"
       "B         B             1     0.\n"
       "B         A             2 99999.\n"
       "C         C             1     0.\n"
       "C         A             2 ******\n"
       "D         D             1     0.\n"
       "D         A             2 ******\n"},
      {"a coordinate beyond 32 bits is infinite; its row holds NaN in heap-sort order",
       "A 1.0E99 0\nB 0 0\nC 3 4\n", "3",
       "A         B             1    Inf\n"
       "A         C             2    Inf\n"
       "A         A             3    NaN\n"
       "B         B             1     0.\n"
       "B         C             2     5.\n"
       "B         A             3    Inf\n"
       "C         C             1     0.\n"
       "C         B             2     5.\n"
       "C         A             3    Inf\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = runlocs(c.locs, c.nn);
    // None of these inputs counts as a failure: status, dialogue and closing pause are those of a
    // normal run.
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.out, dialogue + pause);
    EXPECT_EQ(r.run.err, "");
    EXPECT_EQ(r.file, c.file);
  }
}

TEST(quendira_test, end_of_console_input_and_bad_answers_end_the_run) {
  struct Case {
    std::string answers, out, file;
  };
  const std::string full =
      "A         A             1     0.\n"
      "B         B             1     0.\n";
  // The third case shows that the output file is created as soon as it is named, before the number
  // is asked. With answer 1 the file is complete, yet the status is still 1 because the closing
  // pause finds no line to read.
  const std::vector<Case> cases = {
      {"", banner, "(missing)"},
      {"loc\n", banner + askout, "(missing)"},
      {"loc\nout\n", dialogue, ""},
      {"loc\nout\n\n\n", dialogue, ""},  // empty lines are skipped while waiting
      {"loc\nout\n1\n", dialogue + pause, full},
      {"loc\nout\n1.5\n", dialogue, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    // Each case needs its own folder: an `out` left by an earlier case would be refused and shift
    // the remaining answers.
    tk::test::Scratch s;
    s.write("loc", "A 0 0\nB 3 4\n");
    const tk::test::Run r = tk::test::run(exe, s.dir(), c.answers);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(r.err.rfind("quendira: ", 0), 0u) << r.err;
    EXPECT_EQ(s.exists("out") ? s.read("out") : "(missing)", c.file);
  }
}

TEST(quendira_test, file_prompts_ask_again) {
  tk::test::Scratch s;
  s.write("loc", "A 0 0\n");
  s.write("old", "keep");
  // Each refused name uses up one answer and is followed by a short request, not by the full
  // question again.
  const tk::test::Run r = tk::test::run(exe, s.dir(), "nofile\nloc\nold\nout\n1\n\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "\n  *** ERROR *** File does not exist\n Type another name\n" + askout +
                       "\n  *** ERROR *** File already exists\n Type another name\n" + askn +
                       pause);
  EXPECT_EQ(s.read("old"), "keep");
  EXPECT_EQ(s.read("out"), "A         A             1     0.\n");
}

TEST(quendira_test, progress_lines) {
  // 250 samples, listed from S250 down to S001: the 100th line names S151; sample number
  // 100 is S100, whose line comes after that of S200. Right after the 100th line come a
  // repeat of S200, which is reported again while the count stays at 100, and two lines
  // that set no words, which are not; a last line repeats S100, reported in the second pass.
  std::string locs;
  for (int i = 250; i >= 1; --i) {
    char b[40];
    // Zero padding makes name order equal number order, which is what gives S100 the number 100.
    std::snprintf(b, sizeof b, "S%03d %d 0.5\n", i, i);
    locs += b;
    if (i == 151) locs += "S200 7 0.5\nlonely\n\n";
  }
  // The count is 250 by now, no multiple of 100, so the first pass prints nothing for this line.
  locs += "S100 9 0.5\n";
  const Result r = runlocs(locs, "1");
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.run.out, dialogue +
                           " 100  Sample  S151      \n"
                           " 100  Sample  S200      \n"
                           " 200  Sample  S051      \n"
                           " 200   S200        200.  0.5\n"
                           " 200   S200        7.  0.5\n"
                           " 100   S100        100.  0.5\n"
                           " 100   S100        9.  0.5\n"
                           " Calculating distances    250\n"
                           " Calculating distances    250\n" +
                           pause);
  // Each row has 33 bytes: two names of 10, a rank of 5, a distance of 7 and the line feed.
  ASSERT_EQ(r.file.size(), 250u * 33);
  EXPECT_EQ(r.file.substr(0, 66),
            "S001      S001          1     0.\n"
            "S002      S002          1     0.\n");
}

TEST(quendira_test, sample_capacity) {
  // 400000 distinct names are taken; the 400001st ends the run with the limit message,
  // the distance file left empty.
  std::string locs;
  // Each line has 12 bytes, "N000000 1 2" and its line feed; the cut below relies on this length.
  locs.reserve(400001 * 12);
  for (int i = 0; i < 400001; ++i) {
    char b[40];
    std::snprintf(b, sizeof b, "N%06d 1 2\n", i);
    locs += b;
  }
  // Replaces the 400001st name by a repeat of a known one: a full table must still accept new
  // coordinates for a name it holds.
  const std::string at = locs.substr(0, locs.size() - 12) + "N000007 3 4\n";
  {
    const Result r = runlocs(at, "0");
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.file, "");
    const std::string tail = " Calculating distances    400000\n" + pause;
    // Must stop the test here if the output is too short, since the subtraction below would wrap
    // around and `substr` would throw.
    ASSERT_GE(r.run.out.size(), tail.size());
    EXPECT_EQ(r.run.out.substr(r.run.out.size() - tail.size()), tail);
    size_t lines = 0;
    // The step past each match keeps the search from finding the same one forever.
    for (size_t p = 0; (p = r.run.out.find("Calculating", p)) != std::string::npos; ++p) ++lines;
    // One line per 100 samples: 400000 / 100.
    EXPECT_EQ(lines, 4000u);
  }
  {
    const Result r = runlocs(locs, "3");
    // Exceeding the limit still ends with status 0 and the closing pause; only the message and the
    // empty file tell it apart.
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.file, "");
    const std::string tail =
        " 400000  Sample  N399999   \n"
        " Number of samples exceeds maximum which is 400000\n" +
        pause;
    ASSERT_GE(r.run.out.size(), tail.size());
    EXPECT_EQ(r.run.out.substr(r.run.out.size() - tail.size()), tail);
    // The run stops while reading, before any distance is computed.
    EXPECT_EQ(r.run.out.find("Calculating"), std::string::npos);
  }
}

}  // namespace
