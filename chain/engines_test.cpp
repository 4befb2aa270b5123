// The three engines through their one contract: compute() on files with the capacities of
// the settings, the capacity met ending in the engine's Error (a tk::Error) that carries
// the line its dialogue program shows, and the caller's capacities untouched afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "distances/engine.h"
#include "toolkit/platform.h"
#include "toolkit/prompts.h"
#include "toolkit/testrun.h"
#include "trend/engine.h"
#include "weights/engine.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder for one test.
struct Folder {
  // The destructor uses the error_code overload, so a failed removal is ignored rather than thrown
  // during unwinding.
  fs::path p = tk::newfolder(fs::temp_directory_path(), "engines_test-");
  ~Folder() {
    std::error_code e;
    fs::remove_all(p, e);
  }
  std::string file(const std::string& name, const std::string& text) const {
    tk::test::spit((p / name).string(), text);
    return (p / name).string();
  }
};

// Legs of 3 and 4 give the pairwise distances A-B 3, A-C 4 and B-C 5, so no row has tied
// neighbours.
const char* locations = "A 0 0\nB 3 0\nC 0 4\n";

// The distance file of the three locations, nearest 2.
std::string distancefile(const Folder& dir) {
  distances::Files f;
  tk::openin_utf8(dir.file("loc.txt", locations), f.locations);
  // EXPECT, not ASSERT: a fatal assertion returns void, which a function returning a string cannot
  // do.
  EXPECT_TRUE(tk::openout_utf8((dir.p / "dist.txt").string(), f.distances));
  distances::Result r = distances::compute({2, 1, {}}, f, nullptr);
  EXPECT_EQ(r.samples, 3);
  // Reading back here relies on compute() having closed the distance file.
  return tk::test::slurp((dir.p / "dist.txt").string());
}

TEST(Engines, DistancesComputeAndCapacity) {
  // Declared before the streams, so it is destroyed after them and the folder goes last.
  Folder dir;
  EXPECT_FALSE(distancefile(dir).empty());
  distances::Files f;
  tk::openin_utf8(dir.file("loc.txt", locations), f.locations);
  ASSERT_TRUE(tk::openout_utf8((dir.p / "dist2.txt").string(), f.distances));
  try {
    // Capacity 2 against three names: C finds the dictionary full, pass1 returns 3, and the count
    // of -1 becomes the Error.
    distances::compute({2, 1, {2}}, f, nullptr);
    FAIL() << "no error at the capacity";
  } catch (const distances::Error& e) {
    // The capacity is edited as I7, hence six blanks before the 2.
    EXPECT_STREQ(e.what(), "Number of samples exceeds maximum which is      2");
    const tk::Error& base = e;
    EXPECT_STREQ(base.what(), e.what());
  }
  // Checked after the throw: the lowered capacity must not outlive the call, even when it ends by
  // exception.
  EXPECT_EQ(distances::limits().sa, distances::maxsa);
}

TEST(Engines, WeightsCapacity) {
  Folder dir;
  std::string dist = dir.file("d.txt", distancefile(dir));
  weights::Files f;
  tk::openin_utf8(dir.file("train.txt", "A x\nB x\nC y\n"), f.training);
  tk::openin_utf8(dist, f.distances);
  ASSERT_TRUE(tk::openout_utf8((dir.p / "sim.txt").string(), f.similarity));
  ASSERT_TRUE(tk::openout_utf8((dir.p / "wt.txt").string(), f.weights));
  try {
    // Only the middle capacity is lowered; the training lines name two species, x and y, against a
    // limit of 1.
    weights::compute({2, 1, {weights::maxsa, 1, weights::maxrec}}, f, nullptr);
    FAIL() << "no error at the capacity";
  } catch (const weights::Error& e) {
    std::string m = e.what();
    // rfind from position 0 is a prefix test; with the last character checked separately, the
    // width of the number stays open.
    EXPECT_EQ(m.rfind("Too many species - limit is", 0), 0u) << m;
    EXPECT_EQ(m.back(), '1') << m;
  }
  EXPECT_EQ(weights::limits().sp, weights::maxsp);
}

TEST(Engines, TrendCapacity) {
  Folder dir;
  trend::Files f;
  tk::openin_utf8(dir.file("w.txt", "A B 0.5\nB A 0.5\n"), f.wgt);
  tk::openin_utf8(dir.file("o.txt", "A x 1\nB x 1\n"), f.occ);
  f.log.discard(), f.stats.discard(), f.freq.discard(), f.trend.discard();
  trend::Settings st;
  // The other capacities keep their defaults, so samples A and B against 1 are what ends the run.
  st.limits.sa = 1;
  try {
    trend::compute(st, f, nullptr);
    FAIL() << "no error at the capacity";
  } catch (const trend::Error& e) {
    EXPECT_STREQ(e.what(), "Number of samples exceeds maximum which is      1");
  }
  EXPECT_EQ(trend::limits().sa, trend::maxsa);
}

}  // namespace
