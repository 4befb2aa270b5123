// Grid references and cell names, checked by hand from the National Grid's definition: the
// 500 km letters S, T, N, O, H, J from the false origin (S at 0, 0), the 100 km letters A to
// Z without I in rows from the north-west, tetrads A to Z without O in columns from the
// south-west.
#include "tfactor/prepare/gridref.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

// The cell of a reference at a cell size: its name, or "coarse" when the reference's square
// does not fit in one cell.
std::string cell(const std::string& ref, int64_t side) {
  auto sq = parse_gridref(ref);
  if (!sq) return "malformed";
  Grid g{side, Naming::os};
  auto c = g.cell_of(*sq);
  if (!c) return "coarse";
  return g.name(c->first, c->second);
}

TEST(gridref_test, references_to_cells_at_10_2_and_1_km) {
  struct Case {
    const char* ref;
    int64_t e, n, side;  // the reference's square
    const char *km10, *km2, *km1;
  };
  const Case cases[] = {
      // The false origin: the south-west corner of the lettered grid.
      {"SV0000", 0, 0, 1000, "SV00", "SV00A", "SV0000"},
      {"SV99", 90000, 90000, 10000, "SV99", "coarse", "coarse"},
      // T (500 km, 0) + L (0, 200 km) + 43, 56 km; tetrad column 1, row 3 is I.
      {"TL4356", 543000, 256000, 1000, "TL45", "TL45I", "TL4356"},
      {"TL45", 540000, 250000, 10000, "TL45", "coarse", "coarse"},
      // Tetrad Q: column 3, row 0; Z: column 4, row 4; E: column 0, row 4.
      {"TL45Q", 546000, 250000, 2000, "TL45", "TL45Q", "coarse"},
      {"TL45Z", 548000, 258000, 2000, "TL45", "TL45Z", "coarse"},
      {"SU00E", 400000, 108000, 2000, "SU00", "SU00E", "coarse"},
      {"TL45NE", 545000, 255000, 5000, "TL45", "coarse", "coarse"},
      {"TL45SW", 540000, 250000, 5000, "TL45", "coarse", "coarse"},
      // H (0, 1000 km) + P (400 km, 200 km): Shetland.
      {"HP6012", 460000, 1212000, 1000, "HP61", "HP61B", "HP6012"},
      // J (500 km, 1000 km) + M (100 km, 200 km): the last square of the lettered extent.
      {"JM9999", 699000, 1299000, 1000, "JM99", "JM99Z", "JM9999"},
      // N (0, 500 km) + A (0, 400 km): the western edge.
      {"NA0000", 0, 900000, 1000, "NA00", "NA00A", "NA0000"},
      // Blanks and small letters; X is (200 km, 0) in S; tetrad column 3, row 2 is S.
      {"sx 97 65", 297000, 65000, 1000, "SX96", "SX96S", "SX9765"},
      // Ten digits: a 1 m square; Q is (0, 100 km) in T.
      {"TQ3012380456", 530123, 180456, 1, "TQ38", "TQ38A", "TQ3080"},
      {"TQ301804", 530100, 180400, 100, "TQ38", "TQ38A", "TQ3080"},
      {"NF", 0, 800000, 100000, "coarse", "coarse", "coarse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    auto sq = parse_gridref(c.ref);
    ASSERT_TRUE(sq);
    EXPECT_EQ(*sq, (Square{c.e, c.n, c.side}));
    EXPECT_EQ(cell(c.ref, 10000), c.km10);
    EXPECT_EQ(cell(c.ref, 2000), c.km2);
    EXPECT_EQ(cell(c.ref, 1000), c.km1);
  }
}

TEST(gridref_test, malformed_references) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "empty grid reference"},
      {"   ", "empty grid reference"},
      {"T", "a grid reference starts with two letters"},
      {"TI45", "a grid reference starts with two grid letters (A to Z without I)"},
      {"1L45", "a grid reference starts with two grid letters (A to Z without I)"},
      {"TL456", "odd number of digits in a grid reference"},
      {"TL123456789012", "more than ten digits in a grid reference"},
      {"TL45O", "not a tetrad letter (A to Z without O)"},
      {"TL4356Q", "a tetrad letter or quadrant follows two digits only"},
      {"TLQ", "a tetrad letter or quadrant follows two digits only"},
      {"TL45XY", "unexpected characters after the digits of a grid reference"},
      {"TL45-", "not a tetrad letter (A to Z without O)"},
      // Letters of the block that lie beyond the lettered extent (east of J, north of H).
      {"ZZ45", "grid letters outside the National Grid"},
      {"HE00", "grid letters outside the National Grid"},
      {"PA00", "grid letters outside the National Grid"},
  };
  for (auto [ref, why] : cases) {
    SCOPED_TRACE(ref);
    std::string w;
    EXPECT_FALSE(parse_gridref(ref, &w));
    EXPECT_EQ(w, why);
  }
}

TEST(gridref_test, names_of_cells_at_other_sizes) {
  EXPECT_EQ(os_name(500000, 200000, 100000), "TL");
  EXPECT_EQ(os_name(545000, 255000, 5000), "TL45NE");
  EXPECT_EQ(os_name(540000, 255000, 5000), "TL45NW");
  EXPECT_EQ(os_name(545000, 250000, 5000), "TL45SE");
  EXPECT_EQ(os_name(543400, 256700, 100), "TL434567");
  EXPECT_EQ(os_name(0, 0, 10), "SV00000000");
  EXPECT_EQ(os_name(699999, 1299999, 1), "JM9999999999");
  EXPECT_TRUE(os_side(100000) && os_side(5000) && os_side(2000) && os_side(1));
  EXPECT_FALSE(os_side(500) || os_side(20000) || os_side(2500));
  // European reference grid codes: the south-west corner divided by the size's power of ten.
  EXPECT_EQ((Grid{10000, Naming::eea}.name(432, 321)), "10kmE432N321");
  EXPECT_EQ((Grid{1000, Naming::eea}.name(4321, 3210)), "1kmE4321N3210");
  EXPECT_EQ((Grid{100, Naming::eea}.name(43210, 32100)), "100mE43210N32100");
  EXPECT_EQ((Grid{2000, Naming::eea}.name(2161, 1605)), "2kmE4322N3210");
  EXPECT_EQ((Grid{2500, Naming::eea}.name(2, 3)), "2500mE50N75");
  EXPECT_EQ((Grid{1000, Naming::plain}.name(432, -3)), "E432000N-3000");
  // Cells and centres: floor division, so a point on an edge goes east and north.
  Grid g{10000, Naming::plain};
  EXPECT_EQ(g.index(0.0), 0);
  EXPECT_EQ(g.index(9999.99), 0);
  EXPECT_EQ(g.index(10000.0), 1);
  EXPECT_EQ(g.index(-0.01), -1);
  EXPECT_EQ(g.centre(-1), -5000.0);
  EXPECT_EQ(g.cell_of(Square{-10000, 0, 10000}), (std::pair<int64_t, int64_t>{-1, 0}));
  EXPECT_FALSE(g.cell_of(Square{-5000, 0, 10000}));  // straddles an edge
  // A grid of 3 km holds whole 1 km squares but not every 2 km tetrad.
  Grid g3{3000, Naming::plain};
  EXPECT_TRUE(g3.cell_of(Square{2000, 0, 1000}));
  EXPECT_FALSE(g3.cell_of(Square{2000, 0, 2000}));
  EXPECT_FALSE((Grid{1000, Naming::os}.nameable(700, 0)));
  EXPECT_FALSE((Grid{1000, Naming::os}.nameable(0, -1)));
  EXPECT_TRUE((Grid{1000, Naming::os}.nameable(699, 1299)));
}

TEST(gridref_test, cell_sizes) {
  const std::pair<const char*, int64_t> good[] = {{"1km", 1000},  {"2km", 2000},  {"10km", 10000},
                                                  {"100m", 100},  {"2500", 2500}, {"2.5km", 2500},
                                                  {"0.1km", 100}, {"1m", 1}};
  for (auto [s, m] : good) {
    SCOPED_TRACE(s);
    EXPECT_EQ(parse_cell_size(s), m);
  }
  for (const char* s : {"", "km", "m", "10 km", "1.5m", "0", "0km", "-1km", "10mi", "1e3", "1.km",
                        ".5km", "1,5km"}) {
    SCOPED_TRACE(s);
    EXPECT_FALSE(parse_cell_size(s));
  }
  EXPECT_EQ(cell_size_label(10000), "10km");
  EXPECT_EQ(cell_size_label(100), "100m");
  EXPECT_EQ(cell_size_label(2500), "2500m");
}

}  // namespace
}  // namespace tf
