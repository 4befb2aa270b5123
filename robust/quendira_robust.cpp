// The distance program on hostile location files and hostile console answers.
#include <cstdio>
#include <string>
#include <vector>

#include "robust/harness.h"

namespace {

using robust::blanks;
using robust::Case;
using robust::pause;

const std::string exe = robust::guarded(EXE);

const std::string banner =
    "\n\n QUENDIRA - Sample distances in neighbourhoods\n\n"
    " Type name of file with locations ....\n";
const std::string askout = " Type name of output file with neighbourhood distances ...\n";
const std::string askn = " Type number of neighbours to include ...\n";
const std::string dialogue = banner + askout + askn;
const std::string nul(1, '\0');

// One distance record: the two names padded to 10 columns, the rank, the 6-column distance.
std::string drec(const std::string& a, const std::string& b, int r, const std::string& d) {
  char rank[16];
  std::snprintf(rank, sizeof rank, "%5d ", r);
  return (a + blanks(10)).substr(0, 10) + (b + blanks(10)).substr(0, 10) + rank +
         (blanks(6) + d).substr(d.size()) + "\n";
}

// A run on the location file `locs` with `nn` neighbours; a normal run's transcript.
Case plain(std::string what, std::string locs, std::string nn, std::string file) {
  Case c;
  c.what = std::move(what);
  c.files = {{"loc", std::move(locs)}};
  c.answers = "loc\nout\n" + nn + "\n\n";
  c.out = dialogue + robust::pause;
  c.want = {{"out", std::move(file)}};
  return c;
}

// What A at (0, 0) and B at (3, 4) give with 2 neighbours.
const std::string ab =
    "A         A             1     0.\n"
    "A         B             2     5.\n"
    "B         B             1     0.\n"
    "B         A             2     5.\n";

// Line noise around and inside a file that must not change what it means.
TEST(quendira_robust, noise_that_sets_no_words_changes_nothing) {
  const std::string mb = std::string(3 << 20, 'x');  // longer than any read buffer
  const std::vector<Case> cases = {
      plain("plain", "A 0 0\nB 3 4\n", "2", ab),
      plain("blank, one-word and tab-joined lines at the top and inside, CRLF",
            "\r\nheader\r\n \t \r\nA 0 0\r\n\r\n    \r\nC\t1\t1\r\nlonely\r\nB 3 4\r\n\r\n", "2",
            ab),
      plain("CRLF and a last line without a line break", "A 0 0\r\nB 3 4", "2", ab),
      plain("leading blanks, wide gaps and further words", "     A      0  0 extra 9 9\nB 3 4 5\n",
            "2", ab),
      plain("what lies past column 80 is not read",
            "A 0 0" + blanks(75) + "C 9 9\n" + blanks(80) + "D 1 1\nB 3 4\n", "2", ab),
      plain("a second token that reaches column 80 sets no words",
            "A 0 0\nE " + std::string(78, '7') + " 5\nB 3 4\n", "2", ab),
      plain("lines of megabytes: the first 80 columns count",
            "A 0 0 " + mb + "\n" + blanks(3 << 20) + "F 2 2\r\nB 3 4 " + mb, "2", ab),
      plain("a megabyte line of one token, and one without a line break at the end",
            "A 0 0\n" + mb + "\r\nB 3 4\n" + mb, "2", ab),
      plain("the same numbers in other forms", "A 0.0 -0\nB 0.3D1 40.E-1\n", "2", ab),
      plain("a file of lines that set no words is an empty file",
            "\n \r\nonly\n\t\r\n" + blanks(200) + "\nx" + blanks(79) + "y z\n", "2", ""),
  };
  for (const Case& c : cases) robust::play(exe, c);
}

TEST(quendira_robust, hostile_names_and_line_ends) {
  const std::string anb = "A" + nul + "B";
  const std::vector<Case> cases = {
      // The 11-character name is cut to the 10-character one: one sample, its last place.
      plain("names of 9, 10 and 11 characters", "Abcdefghi 0 0\nAbcdefghij 3 4\nAbcdefghijk 6 8\n",
            "3",
            "Abcdefghi Abcdefghi     1     0.\n"
            "Abcdefghi Abcdefghij    2    10.\n"
            "AbcdefghijAbcdefghij    1     0.\n"
            "AbcdefghijAbcdefghi     2    10.\n"),
      // Unsigned byte order: NUL first, bytes from 128 after the letters; written unchanged.
      plain("NUL and bytes from 128 to 255 in names",
            "\xff\xe9 3 4\nA" + nul + "B 0 0\n\x80 0 4\n" + nul + " 3 0\n", "4",
            drec(nul, nul, 1, "0.") + drec(nul, anb, 2, "3.") + drec(nul, "\xff\xe9", 3, "4.") +
                drec(nul, "\x80", 4, "5.") + drec(anb, anb, 1, "0.") + drec(anb, nul, 2, "3.") +
                drec(anb, "\x80", 3, "4.") + drec(anb, "\xff\xe9", 4, "5.") +
                drec("\x80", "\x80", 1, "0.") + drec("\x80", "\xff\xe9", 2, "3.") +
                drec("\x80", anb, 3, "4.") + drec("\x80", nul, 4, "5.") +
                drec("\xff\xe9", "\xff\xe9", 1, "0.") + drec("\xff\xe9", "\x80", 2, "3.") +
                drec("\xff\xe9", nul, 3, "4.") + drec("\xff\xe9", anb, 4, "5.")),
      // A carriage return not followed by a line feed is an ordinary character: "4\r" is no
      // number, so B lies at (3, 0).
      plain("a lone carriage return at the very end", "A 0 0\r\nB 3 4\r", "2",
            "A         A             1     0.\n"
            "A         B             2     3.\n"
            "B         B             1     0.\n"
            "B         A             2     3.\n"),
      // Column 80 cuts tokens: A's northing 12345678 starts in column 79 and keeps "12"; B's
      // northing keeps 7 nines (columns 74 to 80).
      plain("tokens cut at column 80",
            "A" + blanks(75) + "3 12345678\nB" + blanks(70) + "0 " + std::string(12, '9') +
                "\nC 6 8\n",
            "3",
            "A         A             1     0.\n"
            "A         C             2     5.\n"
            "A         B             3 ******\n"
            "B         B             1     0.\n"
            "B         A             2 ******\n"
            "B         C             3 ******\n"
            "C         C             1     0.\n"
            "C         A             2     5.\n"
            "C         B             3 ******\n"),
      // Finite coordinates whose difference leaves the 32-bit range: an infinite distance.
      plain("a difference beyond the 32-bit range", "A 3.0E38 0\nB -3.0E38 0\nC 0 0\n", "3",
            "A         A             1     0.\n"
            "A         C             2 ******\n"
            "A         B             3    Inf\n"
            "B         B             1     0.\n"
            "B         C             2 ******\n"
            "B         A             3    Inf\n"
            "C         C             1     0.\n"
            "C         A             2 ******\n"
            "C         B             3 ******\n"),
      // Two samples at the same infinite place: every distance between them is NaN; the
      // heap sort decides the places (no NaN compares less than anything).
      plain("two samples at one infinite place", "A 1.0E99 0\nB 1.0E99 0\nC 0 0\n", "3",
            "A         B             1    NaN\n"
            "A         C             2    Inf\n"
            "A         A             3    NaN\n"
            "B         B             1    NaN\n"
            "B         C             2    Inf\n"
            "B         A             3    NaN\n"
            "C         C             1     0.\n"
            "C         A             2    Inf\n"
            "C         B             3    Inf\n"),
      plain("infinities of both signs", "A -1.0E99 -1.0E99\nB 1.0E99 1.0E99\nC 0 0\n", "3",
            "A         B             1    Inf\n"
            "A         C             2    Inf\n"
            "A         A             3    NaN\n"
            "B         B             1    NaN\n"
            "B         A             2    Inf\n"
            "B         C             3    Inf\n"
            "C         C             1     0.\n"
            "C         A             2    Inf\n"
            "C         B             3    Inf\n"),
      plain("an empty file", "", "2", ""),
  };
  for (const Case& c : cases) robust::play(exe, c);
}

// Coordinate words in many forms: O at (0, 0), X at (east, north); the distance written.
TEST(quendira_robust, number_words) {
  struct Num {
    const char *east, *north, *dist;
  };
  const Num nums[] = {
      {"1.5e3", "0", " 1500."},
      {"15.D2", "0", " 1500."},
      {"1.5+3", "0", " 1500."},
      {".5E5", "0", "50000."},
      {"-3", "-4", "    5."},
      {"-1.5E3", "-2.0E3", " 2500."},
      {"+30", "40.", "   50."},
      {"1E3", "7", "    7."},
      {"12,5", "7", "    7."},
      {"E5", "7", "    7."},
      {"+", "7", "    7."},
      {".", "7", "    7."},
      {"1.0E-99", "7", "    7."},
      {"NaN", "7", "    7."},
      {"0x10", "7", "    7."},
      {"00000012345", "0", " 1234."},  // the second word keeps 10 characters
      {"0", "0000012345", " 1234."},   // the third keeps 9
      {"1234567890", "0", "******"},
      {"3.0E38", "3.0E38", "   Inf"},
  };
  for (const Num& n : nums) {
    const std::string d = n.dist;
    robust::play(exe, plain(std::string(n.east) + " " + n.north,
                            "O 0 0\nX " + std::string(n.east) + " " + n.north + "\n", "2",
                            "O         O             1     0.\n"
                            "O         X             2 " +
                                d +
                                "\n"
                                "X         X             1     0.\n"
                                "X         O             2 " +
                                d + "\n"));
  }
}

// The 100th line brings a name of NUL and high bytes with coordinates in exponent form: the
// progress lines of all three stages show it as it stands.
TEST(quendira_robust, progress_lines_with_a_hostile_name) {
  const std::string odd = std::string("\xff") + '\0' + "x";
  std::string locs, file;
  for (int i = 1; i <= 99; ++i) {
    const std::string name = (i < 10 ? "S0" : "S") + std::to_string(i);
    locs += name + " " + std::to_string(i) + " 0\n";
    file += drec(name, name, 1, "0.");
  }
  locs += odd + " 1.5E3 -2.5E-1\n";
  file += drec(odd, odd, 1, "0.");
  Case c = plain("progress", locs, "1", file);
  c.out = dialogue + " 100  Sample  " + odd + "       \n" + " 100   " + odd +
          "         1500. -0.25\n" + " Calculating distances    100\n" + pause;
  robust::play(exe, c);
}

TEST(quendira_robust, hostile_answers) {
  std::vector<Case> cases;
  {
    // A folder, an empty line, a leading blank and a name cut short by a NUL (a file "lo"
    // exists: it must not be opened) are refused at the input prompt; a folder, a NUL name
    // and an existing name at the output prompt. CRLF answers; a name of 25 characters is
    // cut to 20.
    Case c;
    c.what = "refused names, then good ones";
    c.files = {{"loc", "A 0 0\nB 3 4\n"}, {"lo", "Z 9 9\n"}};
    c.dirs = {"sub"};
    c.answers = "sub\n\n loc\nlo" + nul + "c\nloc\r\nsub\nou" + nul + "t\nloc\n" +
                "abcdefghijklmnopqrstuvwxy\r\n2\r\n\r\n";
    c.out = banner + robust::nofile + robust::nofile + robust::nofile + robust::nofile + askout +
            robust::exists + robust::exists + robust::exists + askn + pause;
    c.want = {{"abcdefghijklmnopqrst", ab}, {"loc", "A 0 0\nB 3 4\n"}, {"lo", "Z 9 9\n"}};
    cases.push_back(c);
  }
  {
    // Bytes from 128 to 255 make a good file name.
    Case c = plain("a file name of high bytes", "A 0 0\nB 3 4\n", "2", ab);
    c.files = {{"\xe9t\xe9", "A 0 0\nB 3 4\n"}};
    c.answers = "\xe9t\xe9\n\xff\xfe\n2\n\n";
    c.want = {{"\xff\xfe", ab}};
    cases.push_back(c);
  }
  {
    // A device opens like a file: an empty location file.
    Case c = plain("a device as location file", "", "2", "");
    c.files = {};
    c.answers = "/dev/null\nout\n2\n\n";
    cases.push_back(c);
  }
  // Number answers: empty and blank lines are skipped; what follows the value is dropped.
  cases.push_back(plain("the number after empty lines, a tab and a sign", "A 0 0\nB 3 4\n",
                        "\n\r\n \t\n\t+2 more", ab));
  cases.push_back(
      plain("the largest 32-bit number gives whole lists", "A 0 0\nB 3 4\n", "2147483647", ab));
  cases.push_back(plain("the smallest gives none", "A 0 0\nB 3 4\n", "-2147483648", ""));
  cases.push_back(plain("a slash gives no number", "A 0 0\nB 3 4\n", "/", ""));
  {
    // Megabyte answers: a name is its first 20 characters (a NUL after them does not
    // matter); a number may stand after hundreds of blanks, and what follows it on a
    // megabyte line is dropped without reaching the closing pause.
    Case c = plain("megabyte answers", "A 0 0\nB 3 4\n", "", ab);
    c.answers = "loc" + blanks(17) + nul + std::string(3 << 20, 'x') + "\nout" + blanks(3 << 20) +
                "\n" + blanks(300) + "2 " + std::string(3 << 20, 'y') + "\n\n";
    cases.push_back(c);
  }
  // Answers that are not 32-bit integers end the run: one report line, status 1, the
  // distance file left empty.
  // A value is not cut at any column: the one after 250 blanks is read whole.
  for (const std::string& a :
       std::vector<std::string>{"2" + nul, "2147483648", "99999999999", "-2147483649", "2e1",
                                blanks(250) + "2147483647999"}) {
    Case c = plain("not an integer: " + robust::shown(a), "A 0 0\nB 3 4\n", a, "");
    c.status = 1;
    c.out = dialogue;
    c.err = "quendira: ";
    cases.push_back(c);
  }
  for (const Case& c : cases) robust::play(exe, c);
}

}  // namespace
