// The capacities of the weights program, met by inputs built at test time.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/testrun.h"

namespace {

using Result = tk::test::Run;
using tk::test::Scratch;

using tk::test::pause;
// The prompt that ends the dialogue; after() cuts the output just past it, or keeps the whole
// output if it is absent.
const std::string ask = " Type number of neighbours to include ...\n";

std::string repeat(const std::string& line, int n) {
  std::string t;
  t.reserve(line.size() * size_t(n));
  for (int k = 0; k < n; ++k) t += line;
  return t;
}

// Numbers run from 1 to n. Each formatted line must fit in 31 characters, since snprintf cuts
// longer ones and the newline would be lost.
std::string numbered(const char* fmt, int n) {
  std::string t;
  char b[32];
  for (int k = 1; k <= n; ++k) std::snprintf(b, sizeof b, fmt, k), t += b;
  return t;
}

// The search resumes one character past each match, so overlapping matches count too.
size_t count(const std::string& t, const std::string& what) {
  size_t n = 0;
  for (size_t p = t.find(what); p != std::string::npos; p = t.find(what, p + 1)) ++n;
  return n;
}

// What the console shows after the dialogue.
std::string after(const Result& r) {
  size_t p = r.out.find(ask);
  return p == std::string::npos ? r.out : r.out.substr(p + ask.size());
}

// The answers go in dialogue order: training set, distances, similarity, weights, then 1
// neighbour.
Result runwith(const Scratch& s, const std::string& train, const std::string& dist) {
  s.write("t.txt", train);
  s.write("d.txt", dist);
  return tk::test::run(EXE, s.dir(), "t.txt\nd.txt\ns.txt\nw.txt\n1\n\n");
}

struct Over {
  const char* name;
  std::string train, dist;
  std::string message;  // the last console line before the pause
};

// One line more than a capacity: its message, the pause, both output files left empty.
TEST(limits, oneMoreThanACapacityStopsTheRun) {
  // Each input crosses one capacity only: the 10001 species share one sample, and the 5000001
  // training lines repeat one sample and one species.
  const Over cases[] = {
      {"4001 samples", numbered("S%04d a\n", 4001), "", "  Too many samples - limit is 4000\n"},
      {"10001 species", numbered("S1 p%05d\n", 10001), "", "  Too many species - limit is 10000\n"},
      {"5000001 training lines", repeat("S1 a\n", 5000001), "",
       "  Too many data items - limit is 5000000\n"},
      {"5000001 distance lines", "S1 a\n", repeat("S1 S1 1\n", 5000001),
       "  Too many data items in physical distance file - limit is 5000000\n"},
  };
  for (const Over& c : cases) {
    Scratch s;
    Result r = runwith(s, c.train, c.dist);
    // Meeting a capacity still exits with status 0, so the message and the empty files are what
    // show the stop.
    EXPECT_EQ(r.status, 0) << c.name;
    std::string tail = after(r);
    // Without this check a short tail would make the unsigned subtraction below wrap, and substr
    // would throw.
    ASSERT_GE(tail.size(), c.message.size() + pause.size()) << c.name;
    EXPECT_EQ(tail.substr(tail.size() - c.message.size() - pause.size()), c.message + pause)
        << c.name;
    EXPECT_EQ(count(tail, "Sorting main data"), 0u) << c.name;
    EXPECT_EQ(s.read("s.txt"), "") << c.name;
    EXPECT_EQ(s.read("w.txt"), "") << c.name;
  }
}

TEST(limits, fullCapacityIsAccepted) {
  {
    Scratch s;  // 4000 samples
    Result r = runwith(s, numbered("S%04d a\n", 4000), "");
    EXPECT_EQ(r.status, 0);
    // One progress line per 100 samples: 4000 / 100 = 40.
    EXPECT_EQ(count(after(r), " Writing output  S"), 40u);
    EXPECT_EQ(count(s.read("s.txt"), "\n"), 4000u);
    // 18 is the length of the expected last line, newline included; change both together.
    EXPECT_EQ(after(r).substr(after(r).size() - 18 - pause.size()), " neigh,neigh1 1 0\n" + pause);
  }
  {
    Scratch s;  // 10000 species at one sample: its similarity with itself is 1
    // Both sides hold the same 10000 species, so 2 * 10000 / 20000 = 1.
    Result r = runwith(s, numbered("S1 p%05d\n", 10000), "S1 S1 1\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(s.read("s.txt"), "S1        S1            1 1.000\n");
    EXPECT_EQ(s.read("w.txt"), "S1        S1         1.0000 1.0000 1.0000     1     1\n");
  }
  {
    Scratch s;  // 5000000 training lines, all the same
    Result r = runwith(s, repeat("S1 a\n", 5000000), "S1 S1 1\n");
    EXPECT_EQ(r.status, 0);
    std::string tail = after(r);
    // A progress line comes every 20000 lines: 5000000 / 20000 = 250.
    EXPECT_EQ(count(tail, " Spdata S1        a         "), 250u);
    EXPECT_EQ(count(tail, "  Calculating totals "), 250u);
    EXPECT_EQ(count(tail, "  Similarities "), 250u);
    EXPECT_NE(tail.find("  Similarities 5000000\n"), std::string::npos);
    // One distinct species over 5000000 lines: 2 * 1 / 10000000 shows as 0.000.
    EXPECT_EQ(s.read("s.txt"), "S1        S1            1 0.000\n");
    // The weight stays 1.0000 although the similarity shows as 0.000.
    EXPECT_EQ(s.read("w.txt"), "S1        S1         1.0000 1.0000 1.0000     1     1\n");
  }
  {
    Scratch s;  // 5000000 distance lines of one pair: scaled beyond the 32-bit range
    Result r = runwith(s, "S1 a\n", repeat("S1 S1 1\n", 5000000));
    EXPECT_EQ(r.status, 0);
    std::string tail = after(r);
    // The newline in each pattern keeps the two sets of Dist lines apart: these end with the rank
    // word, the next 250 with the neighbour.
    EXPECT_EQ(count(tail, " Dist S1        S1        1         \n"), 250u);
    EXPECT_EQ(count(tail, " Dist S1        S1        \n"), 250u);
    // Inf fills the same five columns as 1.000, and the weight file still gets finite values.
    EXPECT_EQ(s.read("s.txt"), "S1        S1            1   Inf\n");
    EXPECT_EQ(s.read("w.txt"), "S1        S1         1.0000 1.0000 1.0000     1     1\n");
  }
}

}  // namespace
