// tfactor validate: the simulation's model on a small layout checked by hand, and whole
// validations of data sets built here with a known effort pattern.
#include "tfactor/validate/validate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tfactor/input/table.h"
#include "tfactor/validate/simulate.h"
#include "toolkit/testrun.h"

namespace {

using tk::test::Scratch;
using tk::test::slurp;

// A results folder of three samples by hand: A and B neighbours of each other, C alone.
void tiny(const Scratch& sc) {
  std::filesystem::create_directories(sc.path("res/native"));
  sc.write("res/run.json", R"({"settings": {"phi": 0.74, "benchmark": 0.2703}, "periods": ["1", "2"]})");
  sc.write("res/native/codes.csv",
           "kind,code,name\nsample,S1,A\nsample,S2,B\nsample,S3,C\nspecies,X1,\"oak, red\"\n"
           "species,X2,ash\nperiod,P1,1\nperiod,P2,2\n");
  // A: oak in 1 and 2, ash in 2; B: ash in 1; C: oak in 2.
  sc.write("res/native/occurrences.txt", "S1 X1 P1\nS1 X1 P2\nS1 X2 P2\nS2 X2 P1\nS3 X1 P2\n");
  sc.write("res/weights.csv",
           "sample,neighbour,weight\nA,A,1.0000\nA,B,0.5000\nB,B,1.0000\nB,A,1.0000\nC,C,1.0000\n");
}

TEST(validate_test, model_of_a_hand_made_layout) {
  Scratch sc;
  tiny(sc);
  tf::val::Layout l = tf::val::load(sc.path("res"));
  EXPECT_EQ(l.samples, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(l.species, (std::vector<std::string>{"oak, red", "ash"}));
  EXPECT_EQ(l.phi, "0.74");
  ASSERT_EQ(l.records.size(), 5u);
  tf::val::Model m = tf::val::model(l, 7);
  // Occupancy chances: A (weights 1 and 0.5): oak 1/1.5, ash 1.5/1.5 capped at 0.98;
  // B (1 and 1): oak 0.5, ash 0.98; C: oak 0.98.
  ASSERT_EQ(m.off, (std::vector<int64_t>{0, 2, 4, 5}));
  EXPECT_EQ(m.sp, (std::vector<uint32_t>{0, 1, 0, 1, 0}));
  const float want[] = {float(1 / 1.5), 0.98f, 0.5f, 0.98f, 0.98f};
  for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(m.psi[size_t(k)], want[k]) << k;
  // Visits: none where a sample has no records; one record needs a single visit here.
  EXPECT_EQ(m.visits[2], 0);  // C in period 1
  EXPECT_EQ(m.visits[4], 0);  // B in period 2
  EXPECT_GE(m.visits[3], 1);  // A in period 2 (two records)
  EXPECT_EQ(m.records, (std::vector<int64_t>{3, 2}));

  // Replicates: records only at visited samples and occupied species; the same seed and
  // replicate give the same data, another replicate other data.
  tf::val::Replicate a = tf::val::simulate(m, 7, 0, 0.1), b = tf::val::simulate(m, 7, 0, 0.1);
  ASSERT_EQ(a.records.size(), b.records.size());
  for (size_t k = 0; k < a.records.size(); ++k) {
    EXPECT_EQ(a.records[k].s, b.records[k].s);
    EXPECT_EQ(a.records[k].sp, b.records[k].sp);
    EXPECT_NE(m.visits[a.records[k].p * 3 + a.records[k].s], 0);
  }
  // Two species: a tenth rounds to none changing.
  EXPECT_EQ(a.role, (std::vector<int8_t>{0, 0}));

  // Missing files name themselves.
  std::filesystem::remove(sc.path("res/native/occurrences.txt"));
  EXPECT_THROW(tf::val::load(sc.path("res")), tf::DataError);
}

// A grid of 14 x 14 squares, 60 species of disc-shaped ranges, 5 periods, every species
// stable (occupancy 0.7 inside its range, the same squares in every period), detection per
// visit 0.3 to 0.7; visits per square and period are `visits[t]`.
void dataset(const Scratch& sc, const std::string& name, const int (&visits)[5]) {
  tf::val::Rng g{12345};
  const int side = 14, nsp = 60;
  std::ostringstream loc, occ;
  loc << "sample,x,y\n";
  occ << "sample,species,period\n";
  struct Sp {
    double cx, cy, r, det;
  };
  std::vector<Sp> sp;
  for (int j = 0; j < nsp; ++j)
    sp.push_back({g.unit() * side, g.unit() * side, 2 + g.unit() * 8, 0.3 + 0.4 * g.unit()});
  for (int x = 0; x < side; ++x)
    for (int y = 0; y < side; ++y) {
      std::string s = "Q" + std::to_string(x) + "_" + std::to_string(y);
      loc << s << "," << x * 1000 << "," << y * 1000 << "\n";
      for (int j = 0; j < nsp; ++j) {
        double dx = x - sp[size_t(j)].cx, dy = y - sp[size_t(j)].cy;
        bool in = dx * dx + dy * dy <= sp[size_t(j)].r * sp[size_t(j)].r;
        bool occupied = in && g.unit() < 0.7;
        for (int t = 0; t < 5; ++t) {
          bool seen = false;
          for (int v = 0; v < visits[t]; ++v) seen = seen || (occupied && g.unit() < sp[size_t(j)].det);
          if (seen) occ << s << ",sp" << j << "," << 2001 + t << "\n";
        }
      }
    }
  sc.write(name + "-loc.csv", loc.str());
  sc.write(name + "-occ.csv", occ.str());
  tf::Options o;
  o.occurrences = sc.path(name + "-occ.csv"), o.locations = sc.path(name + "-loc.csv");
  o.nearest = 60, o.neighbours = 30, o.quiet = true, o.out = sc.path(name);
  tf::run(o, {});
}

tf::Validation check(const Scratch& sc, const std::string& name, const std::string& out) {
  tf::ValidateOptions v;
  v.results = sc.path(name), v.out = sc.path(out), v.replicates = 8, v.seed = 5, v.threads = 2;
  v.quiet = true;
  return tf::validate(v, {});
}

TEST(validate_test, rising_effort_gives_more_false_trends) {
  Scratch sc;
  const int flat[5] = {3, 3, 3, 3, 3}, rising[5] = {1, 2, 3, 5, 8};
  dataset(sc, "flat", flat);
  dataset(sc, "rising", rising);
  tf::Validation a = check(sc, "flat", "flat-v"), b = check(sc, "rising", "rising-v");
  const tf::val::Row &fa = a.rows[0], &fb = b.rows[0];
  std::printf("constant effort: false %.3f (declines %.3f), power %.3f / %.3f\n", *fa.false_trend_rate,
              *fa.false_decline_rate, fa.power_decline.value_or(-1), fa.power_increase.value_or(-1));
  std::printf("rising effort:   false %.3f (declines %.3f), power %.3f / %.3f\n", *fb.false_trend_rate,
              *fb.false_decline_rate, fb.power_decline.value_or(-1), fb.power_increase.value_or(-1));
  std::printf("%s\n%s\n", a.verdict.c_str(), b.verdict.c_str());
  ASSERT_EQ(a.rows.size(), 4u);
  EXPECT_EQ(a.rows[1].group, "rare");
  EXPECT_EQ(a.rows[3].group, "effort_grew");
  EXPECT_GT(fa.stable_species, 8 * 30);
  EXPECT_LT(*fa.false_trend_rate, 0.3);
  EXPECT_GT(*fb.false_trend_rate, *fa.false_trend_rate + 0.15);

  // The same seed gives the same files; the results folder is left as it was.
  tf::Validation c = check(sc, "flat", "flat-v2");
  EXPECT_EQ(slurp(sc.path("flat-v/validation.csv")), slurp(sc.path("flat-v2/validation.csv")));
  EXPECT_EQ(slurp(sc.path("flat-v/validation_replicates.csv")),
            slurp(sc.path("flat-v2/validation_replicates.csv")));
  EXPECT_FALSE(sc.exists("flat/validation.csv"));
  std::string head = slurp(sc.path("flat-v/validation.csv")).substr(0, 200);
  EXPECT_EQ(head.substr(0, head.find('\n')),
            "group,replicates,stable_species,false_trend_rate,false_decline_rate,"
            "false_increase_rate,power_decline,power_increase,true_change,estimated_change");
}

}  // namespace

namespace {

// The flag column follows each row of trend.csv, also after a name holding a line break.
TEST(validate_test, flags_follow_rows_whose_names_hold_line_breaks) {
  Scratch sc;
  std::string occ = "sample,species,period\n", loc = "sample,x,y\n";
  for (int i = 0; i < 12; ++i) {
    std::string s = "s" + std::to_string(i);
    loc += s + "," + std::to_string(i * 100) + ",0\n";
    for (int t = 0; t < 3; ++t) {
      occ += s + ",\"Rubus,\nfruticosus\"," + std::to_string(2000 + t) + "\n";
      if ((i + t) % 3) occ += s + ",Carex," + std::to_string(2000 + t) + "\n";
    }
  }
  sc.write("occ.csv", occ);
  sc.write("loc.csv", loc);
  tf::Options o;
  o.occurrences = sc.path("occ.csv"), o.locations = sc.path("loc.csv");
  o.nearest = 12, o.neighbours = 12, o.quiet = true, o.out = sc.path("res");
  tf::run(o, {});
  tf::Table t(sc.path("res/trend.csv"));
  int cs = t.column("species"), cf = t.column("flag"), cn = t.column("count");
  std::vector<std::string> names;
  while (t.next()) {
    names.emplace_back(t.field(cs));
    // Rubus at every sample of every period: saturated; on 12 samples both factors have a
    // deviation above themselves.
    EXPECT_EQ(std::string(t.field(cf)), names.back() == "Carex" ? "unstable" : "saturated;unstable")
        << t.field(cn);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Carex", "Carex", "Carex", "Rubus,\nfruticosus",
                                             "Rubus,\nfruticosus", "Rubus,\nfruticosus"}));
}

}  // namespace
