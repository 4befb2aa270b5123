// The weights program on hostile training-set and distance files and hostile answers.
#include <cstdio>
#include <string>
#include <vector>

#include "robust/harness.h"

namespace {

using robust::blanks;
using robust::Case;
using robust::crlf;
using robust::noeol;
using robust::pause;

const std::string exe = robust::guarded(EXE);

const std::string banner =
    "\n\n TORIBALD - Neighbourhood similarity based on training-set species and physical "
    "proximity\n\n NOTE PARAMETER LIMITS: Sites 4000 Species 10000 Training-set number of "
    "records  5000000\n\n";
const std::string ask1 =
    " Type name of input file with Training-set species data [sample species] ....\n";
const std::string ask2 = " Type name of input file with physical distances ....\n";
const std::string ask3 = " Type name of Training-set similarity output file ...\n";
const std::string ask4 = " Type name of weights output file for use in Velmoran ...\n";
const std::string ask5 = " Type number of neighbours to include ...\n";
const std::string dialogue = banner + ask1 + ask2 + ask3 + ask4 + ask5;
const std::string sorted = " Sorting main data ...\n Sort completed\n";
const std::string nomatch = " Unrecognized sample names in distance data\n";
const std::string nul(1, '\0');

std::string pad(const std::string& w) { return (w + blanks(10)).substr(0, 10); }

// A similarity record and a weight record, the names padded to their 10 columns.
std::string srec(const std::string& a, const std::string& b, int r, const std::string& v) {
  char t[16];
  std::snprintf(t, sizeof t, "%5d", r);
  return pad(a) + pad(b) + t + v + "\n";
}
std::string wrec(const std::string& a, const std::string& b, const std::string& ws) {
  return pad(a) + pad(b) + ws + "\n";
}

// A run on the training file `train` and distance file `dist` with the number answer `nn`.
Case plain(std::string what, std::string train, std::string dist, std::string nn,
           std::string console, std::string sim, std::string wt) {
  Case c;
  c.what = std::move(what);
  c.files = {{"t.txt", std::move(train)}, {"d.txt", std::move(dist)}};
  c.answers = "t.txt\nd.txt\ns.txt\nw.txt\n" + nn + "\n\n";
  c.out = dialogue + console + pause;
  c.want = {{"s.txt", std::move(sim)}, {"w.txt", std::move(wt)}};
  return c;
}

// Three samples and three species named with NUL and bytes from 128 to 255, in unsigned
// byte order n1 < n2 < n3 and "\0c" < "a" < "\xe9x". n1 holds a and \xe9x, n2 holds a, n3
// holds \0c; n1 and n2 list each other at rank 2, every sample lists itself at rank 1.
const std::string n1 = "A" + nul + "z", n2 = "\x80\x80", n3 = "\xff";
const std::string ex = "\xe9x", zc = nul + "c";
const std::string train = n1 + " a\n" + n1 + " " + ex + "\n" + n2 + " a\n" + n3 + " " + zc + "\n";
const std::string dist = n1 + " " + n1 + " 1\n" + n1 + " " + n2 + " 2\n" + n2 + " " + n2 + " 1\n" +
                         n2 + " " + n1 + " 2\n" + n3 + " " + n3 + " 1\n";
// n1 with n2: 2 * 1 / (2 + 1); n3 shares nothing and is filled up with n2, the higher number.
const std::string sim = srec(n1, n1, 1, " 1.000") + srec(n1, n2, 2, " 0.667") +
                        srec(n2, n2, 1, " 1.000") + srec(n2, n1, 2, " 0.667") +
                        srec(n3, n3, 1, " 1.000") + srec(n3, n2, 2, " 0.000");
// Rank 2 of 2 and distance rank 2 of 2 (or 0 for the unlisted pair): (1 - 1/4)^4 each.
const std::string wt = wrec(n1, n1, " 1.0000 1.0000 1.0000     2     2") +
                       wrec(n1, n2, " 0.1001 0.3164 0.3164     2     2") +
                       wrec(n2, n2, " 1.0000 1.0000 1.0000     2     2") +
                       wrec(n2, n1, " 0.1001 0.3164 0.3164     2     2") +
                       wrec(n3, n3, " 1.0000 1.0000 1.0000     2     2") +
                       wrec(n3, n2, " 0.1001 0.3164 0.3164     2     2");
const std::string done = sorted + " neigh,neigh1 2 2\n";

Case same(std::string what, std::string t, std::string d) {
  return plain(std::move(what), std::move(t), std::move(d), "2", done, sim, wt);
}

// Line noise in both files that must not change what they mean; names and species of hostile
// bytes throughout.
TEST(toribald_robust, noise_that_sets_no_words_changes_nothing) {
  const std::string mb(3 << 20, 'x');  // longer than any read buffer
  const std::string noise = "\r\nheader\r\n \t \r\n" + n1 + "\t" + n3 + "\t7\n" + blanks(200) +
                            "\n" + "Q " + std::string(78, 'q') + " 1\n";
  const std::vector<Case> cases = {
      same("plain", train, dist),
      same("CRLF and last lines without a line break", noeol(crlf(train)), noeol(crlf(dist))),
      same("blank, one-word and tab-joined lines at the top and between all lines",
           robust::interleave(train, noise), robust::interleave(dist, noise)),
      // The distance file as the distance program writes it, with its fourth column; the
      // training lines with leading blanks and further words.
      same("fixed columns and further words",
           "   " + n1 + "   a  x y z\n" + n1 + " " + ex + " 3rd 4th\n  " + n2 + " a\n" + n3 +
               "    " + zc + "\n",
           pad(n1) + pad(n1) + "    1     0.\n" + pad(n1) + pad(n2) + "    2     5.\n" + pad(n2) +
               pad(n2) + "    1     0.\n" + pad(n2) + pad(n1) + "    2     5.\n" + pad(n3) +
               pad(n3) + "    1     0.\n"),
      // Column 80 ends every line: a rank "2" in column 80 is not "25"; a species "a" in
      // column 79 has no third word "zz" beyond column 80.
      same("tokens cut at column 80",
           n1 + " a\n" + n1 + " " + ex + "\n" + n2 + blanks(76) + "a zz\n" + n3 + " " + zc + "\n",
           n1 + " " + n1 + " 1\n" + n1 + " " + n2 + blanks(73) + "25\n" + n2 + " " + n2 + " 1\n" +
               n2 + " " + n1 + " 2\n" + n3 + " " + n3 + " 1\n"),
      same("lines of megabytes",
           n1 + " a " + mb + "\n" + mb + "\n" + blanks(3 << 20) + "S9 b\n" +
               train.substr(n1.size() + 3),
           dist + mb),
      same("rank words in other forms", train,
           n1 + " " + n1 + " 1.9\n" + n1 + " " + n2 + " 0.2D1\n" + n2 + " " + n2 + " +1\n" + n2 +
               " " + n1 + " 20.E-1\n" + n3 + " " + n3 + " 0.1E+1\n"),
  };
  for (const Case& c : cases) robust::play(exe, c);
}

TEST(toribald_robust, defined_results_of_odd_input) {
  const std::string none = "\n \r\nonly\n\t\r\n" + blanks(200) + "\nx" + blanks(79) + "y z\n";
  const std::vector<Case> cases = {
      plain("files of lines that set no words are empty files", none, none, "2",
            sorted + " neigh,neigh1 2 0\n", "", nomatch),
      // 2E0 has no point and reads 0; -1.0E99 is minus infinity, clamped to the smallest
      // 32-bit rank, whose distance-rank weight overflows to infinity; 0.1E1 is 1.
      plain("rank words that read 0, minus infinity and 1", train,
            n1 + " " + n1 + " 1\n" + n1 + " " + n2 + " 2E0\n" + n2 + " " + n2 + " 1\n" + n2 + " " +
                n1 + " -1.0E99\n" + n3 + " " + n3 + " 0.1E1\n",
            "2", sorted + " neigh,neigh1 2 1\n", sim,
            wrec(n1, n1, " 1.0000 1.0000 1.0000     2     1") +
                wrec(n2, n2, " 1.0000 1.0000 1.0000     2     1") +
                wrec(n2, n1, "    Inf 0.3164    Inf     2     1") +
                wrec(n3, n3, " 1.0000 1.0000 1.0000     2     1")),
      // A species token that reaches column 80 sets no words: n2 is unknown, its distance
      // lines are passed over, and n1 and n3 are filled up with each other.
      plain("a second token that reaches column 80",
            n1 + " a\n" + n1 + " " + ex + "\n" + n2 + blanks(77) + "azz\n" + n3 + " " + zc + "\n",
            dist, "2", sorted + " neigh,neigh1 2 1\n",
            srec(n1, n1, 1, " 1.000") + srec(n1, n3, 2, " 0.000") + srec(n3, n3, 1, " 1.000") +
                srec(n3, n1, 2, " 0.000"),
            wrec(n1, n1, " 1.0000 1.0000 1.0000     2     1") +
                wrec(n3, n3, " 1.0000 1.0000 1.0000     2     1")),
      // Both files cut an 11-character name to 10: one sample, which lists itself.
      plain("an 11-character name is its 10-character one", "Abcdefghij a\nAbcdefghijk b\n",
            "Abcdefghijk Abcdefghij 1\n", "1", sorted + " neigh,neigh1 1 1\n",
            "AbcdefghijAbcdefghij    1 1.000\n",
            "AbcdefghijAbcdefghij 1.0000 1.0000 1.0000     1     1\n"),
      plain("empty files", "", "", "2", sorted + " neigh,neigh1 2 0\n", "", nomatch),
  };
  for (const Case& c : cases) robust::play(exe, c);
}

TEST(toribald_robust, hostile_answers) {
  std::vector<Case> cases;
  {
    // Folders, empty lines and names cut short by a NUL are refused (a file "t" exists and
    // must not be opened; no file "s" may be made); CRLF answers are taken without their ends.
    Case c = same("refused names, then good ones", train, dist);
    c.files.push_back({"t", "S1 a\n"});
    c.dirs = {"sub"};
    c.answers = "sub\nt" + nul + "x\nt.txt\r\nsub\n\nd.txt\r\nsub\ns" + nul +
                "x\nt.txt\ns.txt\r\n" + "sub\nw.txt\r\n\r\n 2\r\n\r\n";
    c.out = banner + ask1 + robust::nofile + robust::nofile + ask2 + robust::nofile +
            robust::nofile + ask3 + robust::exists + robust::exists + robust::exists + ask4 +
            robust::exists + ask5 + done + pause;
    c.want.push_back({"t", "S1 a\n"});
    cases.push_back(c);
  }
  for (const std::string& a : std::vector<std::string>{"2" + nul, "99999999999", "+"}) {
    Case c = plain("not an integer: " + robust::shown(a), train, dist, a, "", "", "");
    c.status = 1;
    c.out = dialogue;
    c.err = "toribald: ";
    cases.push_back(c);
  }
  for (const Case& c : cases) robust::play(exe, c);
}

}  // namespace
