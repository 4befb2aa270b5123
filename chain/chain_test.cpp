// Runs quendira, toribald and velmoran one after the other on a small fixture and compares
// every console transcript and every output file with the reviewed expected files in
// testdata/expected. With CHAIN_REGEN=1 in the environment it writes the files it got into
// testdata/got for review instead of only comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "toolkit/testrun.h"

namespace {


using tk::test::Scratch;

const std::string data = CHAIN_DATA;

// The first line where two texts differ, for a readable failure.
std::string firstdiff(const std::string& a, const std::string& b) {
  size_t i = 0, line = 1;
  while (i < a.size() && i < b.size() && a[i] == b[i]) line += a[i++] == '\n';
  auto lineat = [&](const std::string& s) {
    size_t b0 = s.rfind('\n', i ? i - 1 : 0);
    b0 = (b0 == std::string::npos || i == 0) ? 0 : b0 + 1;
    size_t e = s.find('\n', i);
    return s.substr(b0, e == std::string::npos ? std::string::npos : e - b0);
  };
  return "line " + std::to_string(line) + ":\n  got:      [" + lineat(a) + "]\n  expected: [" +
         lineat(b) + "]";
}

void same(const std::string& name, const std::string& got, const std::string& expdir) {
  std::string exp = tk::test::slurp(expdir + "/" + name);
  EXPECT_TRUE(got == exp) << name << " differs at " << firstdiff(got, exp);
}

TEST(chain_test, every_console_and_file_matches_the_reviewed_files) {
  Scratch s;
  for (const char* f : {"loc.txt", "train.txt", "occ.txt"})
    s.write(f, tk::test::slurp(data + "/" + f));

  struct Step {
    const char* exe;
    const char* answers;
    const char* console;
  };
  const Step steps[] = {
      {QUENDIRA, "loc.txt\ndist.txt\n6\n\n", "quendira.console"},
      {TORIBALD, "train.txt\ndist.txt\nsim.txt\nwt.txt\n4\n\n", "toribald.console"},
      {VELMORAN, "run.log\nocc.txt\nwt.txt\n\nstats.txt\nfreq.txt\ntrend.txt\n\n\n\n",
       "velmoran.console"},
  };
  std::vector<std::pair<std::string, std::string>> got;
  for (const Step& st : steps) {
    tk::test::Run r = tk::test::run(st.exe, s.dir(), st.answers);
    ASSERT_EQ(r.status, 0) << st.exe << " failed: " << r.err;
    EXPECT_EQ(r.err, "");
    got.emplace_back(st.console, r.out);
  }
  for (const char* f : {"dist.txt", "sim.txt", "wt.txt", "run.log", "stats.txt", "freq.txt",
                        "trend.txt"})
    got.emplace_back(f, s.read(f));

  if (std::getenv("CHAIN_REGEN")) {
    std::filesystem::create_directories(data + "/got");
    for (auto& [name, text] : got) tk::test::spit(data + "/got/" + name, text);
  }
  for (auto& [name, text] : got) {
#ifdef CHAIN_CONTROL
    // The control compares the trend file with a copy in which one value was altered.
    same(name, text, data + (name == "trend.txt" ? "/control" : "/expected"));
#else
    same(name, text, data + "/expected");
#endif
  }
}

}  // namespace
