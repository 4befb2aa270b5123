// Whole preparations: points whose cells are known, every filter and every bad input in one
// table, and a small download (as a table and zipped) to exact output files.
#include "tfactor/prepare/prepare.h"
#include "tfactor/cli/prepare_flags.h"
#include "tfactor/pipeline/run.h"

#include <gtest/gtest.h>
#include <proj.h>
#include <zip.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "tfactor/input/table.h"
#include "toolkit/testrun.h"

namespace tf {
namespace {

using tk::test::Scratch;

// Common base for most of the tests below. It only names records.tsv; the caller writes the file
// before preparing, or points `records` elsewhere. The three periods join without a gap, so years
// 1970 to 2024 all lie in one of them, and a case that needs a gap sets its own periods.
PrepareOptions options(const Scratch& s, const std::string& cell = "10km") {
  PrepareOptions o;
  o.records = s.path("records.tsv");
  o.cell = cell;
  o.periods = "1970-1989,1990-2009,2010-2024";
  o.quiet = true;
  o.keep_empty = true;  // the cases of one dropped record read the drop counts
  return o;
}

// Longitude and latitude of points given in metres of `crs`, by PROJ's inverse transform.
std::vector<std::pair<double, double>> unproject(const std::string& crs,
                                                 std::vector<std::pair<double, double>> pts) {
  // The operation is built from degrees to `crs`, so the inverse direction used below turns metres
  // into degrees.
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* op = proj_create_crs_to_crs(ctx, "EPSG:4326", crs.c_str(), nullptr);
  // EPSG:4326 is defined with latitude first. The normalized operation puts longitude (or easting)
  // first on both sides, so x and y go in as given and each pair comes back as (longitude,
  // latitude). It is a new object beside `op`, and both have to be destroyed.
  PJ* norm = proj_normalize_for_visualization(ctx, op);
  for (auto& [x, y] : pts) {
    PJ_COORD c = proj_trans(norm, PJ_INV, proj_coord(x, y, 0, 0));
    x = c.xy.x, y = c.xy.y;
  }
  // The operations were made in the context, so it is destroyed after them.
  proj_destroy(norm);
  proj_destroy(op);
  proj_context_destroy(ctx);
  return pts;
}

// A round trip: points are chosen in metres inside a known cell, turned into degrees by PROJ,
// written as a table, and must come back to that cell under its expected name and centre.
TEST(prepare_test, points_fall_in_the_cells_they_were_made_from) {
  struct Case {
    const char *crs, *cell;
    double x0, y0, side;  // the cell's south-west corner and side, metres
    const char* name;
  };
  // The expected names follow from the corner. 4320000 / 10000 = 432 and 3210000 / 10000 = 321
  // give 10kmE432N321. TL starts at 500000, 200000, so 540000, 250000 is TL45; 546000 lies 6 km
  // further east, which is the fourth column of 2 km squares and its bottom row, lettered Q. A 500
  // m cell has no lettered name and a UTM system has no named grid, so those cells are called by
  // their corner in metres.
  const Case cases[] = {
      {"EPSG:3035", "10km", 4320000, 3210000, 10000, "10kmE432N321"},
      {"EPSG:3035", "1km", 4321000, 3210000, 1000, "1kmE4321N3210"},
      {"EPSG:3035", "2km", 4322000, 3210000, 2000, "2kmE4322N3210"},
      {"EPSG:3035", "100m", 4321000, 3210000, 100, "100mE43210N32100"},
      {"EPSG:27700", "10km", 540000, 250000, 10000, "TL45"},
      {"EPSG:27700", "2km", 546000, 250000, 2000, "TL45Q"},
      {"EPSG:27700", "1km", 543000, 256000, 1000, "TL4356"},
      {"EPSG:27700", "5km", 545000, 255000, 5000, "TL45NE"},
      {"EPSG:27700", "100km", 500000, 200000, 100000, "TL"},
      {"EPSG:27700", "500m", 543000, 256500, 500, "E543000N256500"},
      {"EPSG:32632", "1km", 512000, 5401000, 1000, "E512000N5401000"},
      {"+proj=utm +zone=32 +datum=WGS84 +units=m", "10km", 500000, 5300000, 10000,
       "E500000N5300000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.crs) + " " + c.cell);
    Scratch s;
    // The centre, and points a metre inside the south-west and north-east corners.
    auto ll = unproject(c.crs, {{c.x0 + c.side / 2, c.y0 + c.side / 2},
                                {c.x0 + 1, c.y0 + 1},
                                {c.x0 + c.side - 1, c.y0 + c.side - 1}});
    std::string text = "species\tdecimalLatitude\tdecimalLongitude\tyear\n";
    const char* sp[] = {"Alpha", "Beta", "Gamma"};
    // Each point gets a species of its own, so none is merged with another and all three show in
    // the output. The header has latitude first, hence `second` before `first`. Ten decimals of a
    // degree are about a hundredth of a millimetre, far less than the metre that keeps the corner
    // points inside the cell.
    for (size_t i = 0; i < ll.size(); ++i) {
      char line[128];
      std::snprintf(line, sizeof line, "%s\t%.10f\t%.10f\t2000\n", sp[i], ll[i].second,
                    ll[i].first);
      text += line;
    }
    s.write("records.tsv", text);
    PrepareOptions o = options(s, c.cell);
    o.crs = c.crs;
    PrepareSummary r = prepare(o, s.path("out"));
    EXPECT_EQ(r.kept, 3);
    // A single line after the header proves that the three points share one cell; a point that
    // slipped over an edge would add another. The centre is the corner plus half the side, 4320000
    // + 5000 = 4325000 in the first case, and the cast to an integer prints it without decimals.
    EXPECT_EQ(s.read("out/locations.csv"), "sample,x,y\n" + std::string(c.name) + "," +
                                               std::to_string(int64_t(c.x0 + c.side / 2)) + "," +
                                               std::to_string(int64_t(c.y0 + c.side / 2)) + "\n");
    // The year 2000 falls in 1990-2009, and the rows of one cell come in order of species.
    std::string n = c.name;
    EXPECT_EQ(s.read("out/occurrences.csv"), "sample,species,period\n" + n + ",Alpha,1990-2009\n" +
                                                 n + ",Beta,1990-2009\n" + n +
                                                 ",Gamma,1990-2009\n");
  }
}

// ---- every filter and every bad input ---------------------------------------------------

// A point in Germany (10 km cell 10kmE432N298 of the European grid) and one near Cambridge.
const char* kHead =
    "species\tdecimalLatitude\tdecimalLongitude\tcoordinateUncertaintyInMeters\tyear\teventDate\t"
    "occurrenceStatus\n";

// One input and the single string that outcome() must make of it. A leading "!" in `rows` marks a
// whole file with its own header. Since `want` stands after `set`, a case that changes no option
// still has to pass nullptr.
struct Case {
  const char* what;
  std::string rows;                                    // data lines under kHead, or a whole file
  std::function<void(PrepareOptions&)> set = nullptr;  // options changed from the defaults
  std::string want;  // "kept", a drop key and its note, or "usage: ..." / "data: ..." for errors
};

// Runs one case in a scratch folder of its own and folds the result, a kept record, a drop or an
// exception, into one string, so that a plain table of cases can cover them all.
std::string outcome(const Case& c) {
  Scratch s;
  std::string text = c.rows.starts_with("!") ? c.rows.substr(1) : kHead + c.rows;
  if (!c.rows.starts_with("!missing")) s.write("records.tsv", text);
  PrepareOptions o = options(s);
  if (c.set) c.set(o);
  try {
    PrepareSummary r = prepare(o, s.path("out"));
    if (r.kept == 1 && r.read == 1) return "kept";
    // Reports the first cause in the order of Drop that has a count, with the note on its first
    // record. A cause without a note gives the key and a bare ": ", as in "absent: ".
    for (int d = 0; d < kDrops; ++d)
      if (r.dropped[d]) return std::string(kDropKey[d]) + ": " + r.why[d][0];
    // Reached when nothing was dropped and the table did not hold exactly one record, as with a
    // header alone. The cases of bad options have no rows, so they would end here if the option
    // were accepted.
    return "nothing read";
  } catch (const UsageError& e) {
    // A bad option must be refused before any output folder appears.
    EXPECT_FALSE(s.exists("out"));
    return std::string("usage: ") + e.what();
  } catch (const DataError& e) {
    // Bad input may leave an empty folder here, but no files in it.
    EXPECT_FALSE(s.exists("out") && !std::filesystem::is_empty(s.path("out")));
    std::string w = e.what();
    // The scratch folder differs from run to run. Cutting it and the slash after it leaves
    // "records.tsv:3: ...", which can be compared exactly.
    size_t at = w.find(s.dir());
    if (at != w.npos) w.erase(at, s.dir().size() + 1);
    return "data: " + w;
  }
}

TEST(prepare_test, every_filter_and_bad_input) {
  // Makes the option setter for a cell size. The lambda keeps only the pointer, which stays valid
  // because the callers pass string literals.
  auto gridref = [](const char* cell) {
    return [cell](PrepareOptions& o) { o.gridref_col = "ref", o.cell = cell; };
  };
  // These tables have no latitude or longitude column: with gridref_col set, the reference alone
  // has to give the location.
  const std::string gr = "!species\tref\tyear\n";
  // Each record is meant to fail one check, so the key shows which check caught it. The limits are
  // tested from both sides: a 10 km cell allows an uncertainty of 5000 m by default, so 5000 is
  // kept and 5001 is dropped. A date range is judged by both of its ends: 1990/1995 stays inside
  // 1990-2009, while 1988/1992 runs from 1970-1989 into the next period and is dropped although
  // its year column says 1988.
  const Case cases[] = {
      {"a plain record", "Aa\t50\t10\t\t2000\t\tPRESENT\n", nullptr, "kept"},
      {"occurrenceStatus absent", "Aa\t50\t10\t\t2000\t\tABSENT\n", nullptr, "absent: "},
      {"absent in small letters", "Aa\t50\t10\t\t2000\t\t absent \n", nullptr, "absent: "},
      {"no species", "\t50\t10\t\t2000\t\t\n", nullptr, "no_species: "},
      {"blank species", "  \t50\t10\t\t2000\t\t\n", nullptr, "no_species: "},
      {"no latitude", "Aa\t\t10\t\t2000\t\t\n", nullptr, "no_location: no coordinates"},
      {"latitude not a number", "Aa\tN50\t10\t\t2000\t\t\n", nullptr,
       "no_location: coordinates \"N50\", \"10\" unusable"},
      {"latitude beyond the pole", "Aa\t95\t10\t\t2000\t\t\n", nullptr,
       "no_location: coordinates \"95\", \"10\" unusable"},
      {"uncertainty at half the cell", "Aa\t50\t10\t5000\t2000\t\t\n", nullptr, "kept"},
      {"uncertainty above half the cell", "Aa\t50\t10\t5001\t2000\t\t\n", nullptr,
       "uncertainty: 5001 m"},
      {"uncertainty under --max-uncertainty", "Aa\t50\t10\t6000\t2000\t\t\n",
       [](PrepareOptions& o) { o.max_uncertainty = 8000; }, "kept"},
      {"uncertainty above --max-uncertainty", "Aa\t50\t10\t900\t2000\t\t\n",
       [](PrepareOptions& o) { o.max_uncertainty = 500; }, "uncertainty: 900 m"},
      {"unreadable uncertainty counts as unknown", "Aa\t50\t10\tabout 1 km\t2000\t\t\n", nullptr,
       "kept"},
      {"no year, no eventDate", "Aa\t50\t10\t\t\t\t\n", nullptr, "no_year: "},
      {"year not a whole number", "Aa\t50\t10\t\tc. 1990\t\t\n", nullptr,
       "no_year: year \"c. 1990\" is not a whole number"},
      {"eventDate without a year", "Aa\t50\t10\t\t\tMay 1994\t\n", nullptr,
       "no_year: eventDate \"May 1994\""},
      {"year from eventDate", "Aa\t50\t10\t\t\t1994-05-17\t\n", nullptr, "kept"},
      {"year before the periods", "Aa\t50\t10\t\t1969\t\t\n", nullptr, "outside_periods: 1969"},
      {"year after the periods", "Aa\t50\t10\t\t\t2025-01-01\t\n", nullptr,
       "outside_periods: 2025"},
      {"year in a gap between periods", "Aa\t50\t10\t\t1985\t\t\n",
       [](PrepareOptions& o) { o.periods = "1970-1979,1990-1999"; }, "outside_periods: 1985"},
      {"eventDate spanning one period", "Aa\t50\t10\t\t\t1990/1995\t\n", nullptr, "kept"},
      {"eventDate spanning two periods", "Aa\t50\t10\t\t1988\t1988/1992\t\n", nullptr,
       "spans_periods: eventDate \"1988/1992\""},
      {"eventDate running past the periods", "Aa\t50\t10\t\t\t2020/2026\t\n", nullptr,
       "spans_periods: eventDate \"2020/2026\""},
      {"outside the European grid's area", "Aa\t40.7\t-74.0\t\t2000\t\t\n", nullptr,
       "outside_area: latitude 40.7, longitude -74"},
      {"inside the British area, outside the lettered grid", "Aa\t49.8\t-8.9\t\t2000\t\t\n",
       [](PrepareOptions& o) { o.crs = "EPSG:27700"; },
       "outside_area: outside the lettered National Grid"},
      {"a column order of another kind",
       "!year,occurrenceStatus,decimalLongitude,species,decimalLatitude\n2000,present,10,Aa,50\n",
       nullptr, "kept"},
      {"other column names", "!Y\tLat\tLon\tTaxon\n2000\t50\t10\tAa\n",
       [](PrepareOptions& o) {
         // This table has only the four renamed columns. That it is kept also shows that the
         // uncertainty, eventDate and occurrenceStatus columns may be absent.
         o.year_col = "Y", o.lat_col = "Lat", o.lon_col = "Lon", o.species_col = "Taxon";
       },
       "kept"},
      // Grid references.
      {"a 1 km reference in a 10 km cell", gr + "Aa\tTL4356\t2000\n", gridref("10km"), "kept"},
      {"a tetrad in a 2 km cell", gr + "Aa\tTL45Q\t2000\n", gridref("2km"), "kept"},
      {"a tetrad in a 1 km cell", gr + "Aa\tTL45Q\t2000\n", gridref("1km"),
       "coarse_gridref: \"TL45Q\" is a square of 2km"},
      {"a 10 km reference in a 2 km cell", gr + "Aa\tTL45\t2000\n", gridref("2km"),
       "coarse_gridref: \"TL45\" is a square of 10km"},
      {"a quadrant in a 2 km cell", gr + "Aa\tTL45NE\t2000\n", gridref("2km"),
       "coarse_gridref: \"TL45NE\" is a square of 5km"},
      {"no grid reference", gr + "Aa\t\t2000\n", gridref("10km"),
       "no_location: empty grid reference"},
      {"a letter I", gr + "Aa\tTI45\t2000\n", gridref("10km"),
       "no_location: \"TI45\": a grid reference starts with two grid letters (A to Z without I)"},
      {"odd digits", gr + "Aa\tTL456\t2000\n", gridref("10km"),
       "no_location: \"TL456\": odd number of digits in a grid reference"},
      {"tetrad letter O", gr + "Aa\tTL45O\t2000\n", gridref("2km"),
       "no_location: \"TL45O\": not a tetrad letter (A to Z without O)"},
      {"tetrad after 1 km digits", gr + "Aa\tTL4356Q\t2000\n", gridref("2km"),
       "no_location: \"TL4356Q\": a tetrad letter or quadrant follows two digits only"},
      {"letters beyond the grid", gr + "Aa\tHE12\t2000\n", gridref("10km"),
       "no_location: \"HE12\": grid letters outside the National Grid"},
      {"grid references in another system", gr + "Aa\tTL45\t2000\n",
       [](PrepareOptions& o) { o.gridref_col = "ref", o.crs = "EPSG:3035"; },
       "usage: --gridref-col: British grid references are in EPSG:27700, not EPSG:3035"},
      // Bad option values.
      {"cell with a blank", "", [](PrepareOptions& o) { o.cell = "10 km"; },
       "usage: --cell: \"10 km\" is not a cell size (1km, 2km, 10km, or whole metres up to "
       "1000km)"},
      {"cell of no size", "", [](PrepareOptions& o) { o.cell = "0"; },
       "usage: --cell: \"0\" is not a cell size (1km, 2km, 10km, or whole metres up to 1000km)"},
      {"no cell", "", [](PrepareOptions& o) { o.cell = ""; }, "usage: --records needs --cell"},
      {"no periods", "", [](PrepareOptions& o) { o.periods = ""; },
       "usage: --records needs --periods"},
      {"reversed period", "", [](PrepareOptions& o) { o.periods = "1989-1970"; },
       "usage: --periods: 1989-1970 ends before it starts"},
      {"overlapping periods", "", [](PrepareOptions& o) { o.periods = "1970-1990,1990-2000"; },
       "usage: --periods: periods 1970-1990 and 1990-2000 overlap"},
      {"bad step", "", [](PrepareOptions& o) { o.periods = "1970:2024:0"; },
       "usage: --periods: the step must be at least one year"},
      {"zero uncertainty", "", [](PrepareOptions& o) { o.max_uncertainty = 0; },
       "usage: --max-uncertainty: give a positive number of metres"},
      {"a system in degrees", "", [](PrepareOptions& o) { o.crs = "EPSG:4326"; },
       "usage: --crs: EPSG:4326 is not a projected system in metres"},
      {"a system in feet", "", [](PrepareOptions& o) { o.crs = "EPSG:2263"; },
       "usage: --crs: EPSG:2263 is not a projected system in metres"},
      {"an unknown system", "", [](PrepareOptions& o) { o.crs = "EPSG:999999"; },
       "usage: --crs: PROJ does not know the coordinate system \"EPSG:999999\""},
      {"no records file named", "", [](PrepareOptions& o) { o.records = ""; },
       "usage: --records: no records file given"},
      // Bad files.
      {"missing file", "!missing", nullptr,
       "data: records.tsv: cannot open: No such file or directory"},
      {"no species column", "!taxon\tdecimalLatitude\tdecimalLongitude\tyear\nAa\t50\t10\t2000\n",
       nullptr,
       "data: records.tsv:1: no column \"species\" (columns found: taxon, decimalLatitude, "
       "decimalLongitude, year)"},
      {"no latitude column", "!species\tlat\tdecimalLongitude\tyear\nAa\t50\t10\t2000\n", nullptr,
       "data: records.tsv:1: no column \"decimalLatitude\" (columns found: species, lat, "
       "decimalLongitude, year)"},
      {"no year column", "!species\tdecimalLatitude\tdecimalLongitude\nAa\t50\t10\n", nullptr,
       "data: records.tsv:1: no column \"year\" (columns found: species, decimalLatitude, "
       "decimalLongitude)"},
      {"no grid reference column", "!species\tgridref\tyear\nAa\tTL45\t2000\n", gridref("10km"),
       "data: records.tsv:1: no column \"ref\" (columns found: species, gridref, year)"},
      {"a line with a field too few", "Aa\t50\t10\t\t2000\t\t\nBb\t50\t10\t2000\n", nullptr,
       "data: records.tsv:3: 4 fields, the header has 7"},
      {"a zip that is not one", "!PK\x03\x04 and then nothing", nullptr,
       "data: records.tsv: cannot read the zip archive: Not a zip archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcome(c), c.want);
  }
}

// Decimal commas in a semicolon file are decimals; elsewhere they stop with the hint. A
// preparation that keeps nothing is an error with its counts and leaves no folder.
TEST(prepare_test, decimal_commas_and_nothing_kept) {
  // Hides the Case of the filter tests inside this function. A null `periods` keeps those set by
  // options().
  struct Case {
    const char* what;
    std::string text;
    const char* periods;
    std::string want;
  };
  const char* head = "species;decimalLatitude;decimalLongitude;year\n";
  // In the case where every record is dropped, the first has no coordinates and the second has the
  // year 1900, before the first period, so the message counts one under each cause. "0:0:1" makes
  // a single period of the year 0, which leaves 2000 outside.
  const std::vector<Case> cases = {
      {"semicolons, decimal commas", std::string(head) + "Aa;50,25;10,5;2000\n", nullptr, "kept"},
      {"semicolons, points", std::string(head) + "Aa;50.25;10.5;2000\n", nullptr, "kept"},
      {"tabs, a decimal comma", "species\tdecimalLatitude\tdecimalLongitude\tyear\nAa\t50,25\t10\t2000\n",
       nullptr,
       "records.tsv:2: coordinate \"50,25\" has a decimal comma; write decimals with a point, or "
       "save the file with semicolons between fields"},
      {"every record dropped", std::string(head) + "Aa;;;2000\nBb;50;10;1900\n", nullptr,
       "records.tsv: no usable rows (2 records read, none kept: 1 no coordinates or grid "
       "reference, 1 year outside the periods)"},
      {"no year in the periods", std::string(head) + "Aa;50;10;2000\n", "0:0:1",
       "records.tsv: no usable rows (1 records read, none kept: 1 year outside the periods)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch s;
    s.write("records.tsv", c.text);
    PrepareOptions o = options(s);
    // options() turns this on for the tests that read drop counts. Here it has to be off, or a
    // preparation that keeps nothing would return a summary instead of throwing.
    o.keep_empty = false;
    if (c.periods) o.periods = c.periods;
    std::string got;
    try {
      PrepareSummary r = prepare(o, s.path("out"));
      // A wrong number of kept records goes into the string, so a mismatch shows the count.
      got = r.kept == 1 ? "kept" : "kept " + std::to_string(r.kept);
    } catch (const DataError& e) {
      got = e.what();
      size_t at = got.find(s.dir());
      if (at != got.npos) got.erase(at, s.dir().size() + 1);
      EXPECT_FALSE(s.exists("out"));
    }
    EXPECT_EQ(got, c.want);
  }
}

// Three states of the output folder in turn: holding a file (refused), empty (used), and not yet
// there when the reading fails (not created). The scratch folder is shared, so each step builds on
// the one before.
TEST(prepare_test, output_folder_must_be_new_or_empty) {
  Scratch s;
  s.write("records.tsv", std::string(kHead) + "Aa\t50\t10\t\t2000\t\t\n");
  std::filesystem::create_directory(s.path("out"));
  s.write("out/old.txt", "x");
  try {
    prepare(options(s), s.path("out"));
    FAIL() << "no error";
  } catch (const DataError& e) {
    // Compares the message alone; what() would also carry the path, which changes with the scratch
    // folder.
    EXPECT_EQ(e.what_only, "the output folder exists and is not empty");
  }
  // The refusal must leave the user's file as it was.
  EXPECT_EQ(s.read("out/old.txt"), "x");
  std::filesystem::remove(s.path("out/old.txt"));
  EXPECT_EQ(prepare(options(s), s.path("out")).kept, 1);  // an empty folder is taken
  // A failure after the reading began leaves no folder and no partial one beside it.
  s.write("records.tsv", std::string(kHead) + "Aa\t50\t10\t\t2000\t\t\n\"unclosed\n");
  EXPECT_THROW(prepare(options(s), s.path("new")), DataError);
  // A temporary folder left beside the output by the failed run would be a third entry.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.dir()), {}), 2);  // records, out
}

// ---- a small download, end to end -------------------------------------------------------

// Five species over three cells and three periods; repeats merged; a name that needs quotes.
const char* kDownload =
    "gbifID\tspecies\tscientificName\tdecimalLatitude\tdecimalLongitude\t"
    "coordinateUncertaintyInMeters\teventDate\tyear\toccurrenceStatus\n"
    "1\tQuercus robur\tQuercus robur L.\t50.001\t10.001\t10\t1975-06-01\t1975\tPRESENT\n"
    "2\tQuercus robur\tQuercus robur L.\t50.002\t10.002\t\t1979-06-01\t1979\tPRESENT\n"
    "3\tQuercus robur\tQuercus robur L.\t50.001\t10.001\t\t1995\t1995\tPRESENT\n"
    "4\tFagus sylvatica\tFagus sylvatica L.\t50.001\t10.001\t\t2012-05-05\t2012\tPRESENT\n"
    "5\tFagus sylvatica\tFagus sylvatica L.\t50.2\t10.3\t100\t2012-05-05\t2012\tABSENT\n"
    "6\tAbies alba\tAbies alba Mill.\t50.2\t10.3\t100\t1990/1999\t1990\tPRESENT\n"
    "7\t\"Rubus, sect. Rubus\"\tRubus\t50.2\t10.3\t100\t2001\t2001\tPRESENT\n"
    "8\tAbies alba\tAbies alba Mill.\t48.0\t7.5\t25000\t2001\t2001\tPRESENT\n"
    "9\tAbies alba\tAbies alba Mill.\t48.0\t7.5\t\t2001\t2001\tPRESENT\n"
    "10\t\tPinaceae\t48.0\t7.5\t\t2001\t2001\tPRESENT\n"
    "11\tZea mays\tZea mays L.\t48.0\t7.5\t\t1965\t1965\tPRESENT\n";

// Of the eleven records, 5 is absent, 8 is too uncertain (25000 m against 5000), 10 has no species
// and 11 (1965) comes before the periods, which leaves seven. Records 1 and 2 share cell, species
// and period and become one row, so there are six rows. The same files must come out whether the
// table is read directly or from a zip.
TEST(prepare_test, a_download_to_exact_files) {
  for (bool zipped : {false, true}) {
    SCOPED_TRACE(zipped ? "zipped" : "as a table");
    Scratch s;
    PrepareOptions o = options(s);
    if (!zipped) {
      s.write("records.tsv", kDownload);
    } else {
      // A download as a portal ships it: the table in a zip with other files beside it.
      o.records = s.path("download.zip");
      // ZIP_EXCL makes opening fail if the archive already exists, so the test cannot add to an
      // old one.
      int err = 0;
      zip_t* z = zip_open(o.records.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
      ASSERT_TRUE(z);
      const std::string meta = "<archive/>";
      for (auto [name, text] : {std::pair{"occurrence.txt", std::string_view(kDownload)},
                                std::pair{"meta.xml", std::string_view(meta)}}) {
        // The last argument, 0, tells libzip not to free the buffer. libzip reads it only when the
        // archive is closed, so `meta` and the table text must live until zip_close. Once the file
        // is added, the source belongs to the archive.
        zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
        ASSERT_GE(zip_file_add(z, name, src, 0), 0);
      }
      ASSERT_EQ(zip_close(z), 0);
    }
    std::string text;
    Console con;
    // Collects the summary lines that would otherwise go to standard output. They are produced
    // only when `quiet` is off, hence the change below.
    con.info = [&](const std::string& line) { text += line + "\n"; };
    o.quiet = false;
    PrepareSummary r = prepare(o, s.path("out"), con);
    // Rows are sorted by cell, then species, then period, and the one name with a comma is written
    // in quotes.
    EXPECT_EQ(s.read("out/occurrences.csv"),
              "sample,species,period\n"
              "10kmE413N276,Abies alba,1990-2009\n"
              "10kmE432N298,Fagus sylvatica,2010-2024\n"
              "10kmE432N298,Quercus robur,1970-1989\n"
              "10kmE432N298,Quercus robur,1990-2009\n"
              "10kmE434N300,Abies alba,1990-2009\n"
              "10kmE434N300,\"Rubus, sect. Rubus\",1990-2009\n");
    // A centre is the grid number times 10000 plus 5000: E413 gives 4135000 and N276 gives
    // 2765000.
    EXPECT_EQ(s.read("out/locations.csv"),
              "sample,x,y\n"
              "10kmE413N276,4135000,2765000\n"
              "10kmE432N298,4325000,2985000\n"
              "10kmE434N300,4345000,3005000\n");
    EXPECT_EQ(r.read, 11);
    EXPECT_EQ(r.kept, 7);
    EXPECT_EQ(r.dropped[kAbsent], 1);
    EXPECT_EQ(r.dropped[kUncertain], 1);
    EXPECT_EQ(r.dropped[kNoSpecies], 1);
    EXPECT_EQ(r.dropped[kOutsidePeriods], 1);
    // Records 1 and 2 fall in the first period, 3, 6, 7 and 9 in the second, and 4 in the third.
    // Only the first period has a repeat, so its two records make one row and the other counts are
    // the same in both lists.
    EXPECT_EQ((std::vector<int64_t>{2, 4, 1}), r.period_records);
    EXPECT_EQ((std::vector<int64_t>{1, 4, 1}), r.period_rows);
    EXPECT_EQ(r.cells, 3);
    EXPECT_EQ(r.species, 4);
    std::string table = zipped ? s.path("download.zip") + "/occurrence.txt" : o.records;
    EXPECT_EQ(r.first[kAbsent], std::vector<std::string>{table + ":6"});
    std::string json = s.read("out/prepare.json");
    // The line break and the blanks are part of the match, so this also holds the indentation of
    // prepare.json.
    EXPECT_NE(json.find("\"uncertainty\": {\n        \"count\": 1,"), json.npos) << json;
    EXPECT_NE(json.find("\"cell_names\": \"European reference grid\""), json.npos);
    EXPECT_NE(text.find(": 11 records read, 7 kept, 4 dropped\n"), text.npos) << text;
    EXPECT_NE(text.find("  1990-2009             4          4\n"), text.npos) << text;
  }
}

// Zips that give no table, a damaged one, and a table that fails while the archive is still
// being inflated ahead of the reader.
TEST(prepare_test, bad_zips) {
  Scratch s;
  // The files are taken by value because libzip does not copy the texts; they stay alive until
  // zip_close, on the last line, has written them.
  auto make = [&](const std::string& name, std::vector<std::pair<std::string, std::string>> files) {
    int err = 0;
    zip_t* z = zip_open(s.path(name).c_str(), ZIP_CREATE | ZIP_EXCL, &err);
    for (auto& [f, text] : files)
      zip_file_add(z, f.c_str(), zip_source_buffer(z, text.data(), text.size(), 0), 0);
    zip_close(z);
  };
  std::string big = kHead, bad;
  for (int i = 0; i < 200000; ++i) {
    if (i == 49999) bad = big + "Bb\t1\n";  // line 50001: fields missing
    big += "Aa\t50\t10\t\t2000\t\t\n";
  }
  // The short line is 5 bytes long, so bad.size() - 5 is the place in `big` where the copy was
  // taken. Appending from there adds the remaining 150001 records, and a long stretch of the
  // archive is still to come when the reader stops at the bad line.
  bad += big.substr(bad.size() - 5);
  // Neither name is occurrence.txt, so nothing tells which of the two is the table.
  make("two.zip", {{"a.csv", kHead}, {"b.csv", kHead}});
  {
    // libzip does not write an archive without entries, so this one gets a folder entry, which is
    // not a file. `make` adds files only and cannot build it.
    int err = 0;
    zip_t* z = zip_open(s.path("empty.zip").c_str(), ZIP_CREATE | ZIP_EXCL, &err);
    zip_dir_add(z, "data", 0);
    zip_close(z);
  }
  make("big.zip", {{"occurrence.txt", big}, {"meta.xml", "<archive/>"}});
  make("bad.zip", {{"records.tsv", bad}});
  // Damage the check sums of big.zip's table, in its local and its central header: the whole
  // table inflates, and the check at its end fails.
  std::string damaged = s.read("big.zip");
  // The check sum starts 14 bytes into a local header and 16 bytes into a central one. find()
  // stops at the first header of each kind, which is that of occurrence.txt, since it was added
  // first. Both copies get the same change, so they still agree with each other and only the
  // comparison with the inflated data fails.
  for (auto [sig, at] : {std::pair{"PK\x03\x04", 14}, std::pair{"PK\x01\x02", 16}})
    damaged[damaged.find(sig) + at] ^= 0x5a;
  // Goes under a new name because the intact big.zip is prepared at the end of the test.
  s.write("damaged.zip", damaged);
  const std::pair<const char*, const char*> cases[] = {
      {"two.zip",
       "two.zip: the zip archive holds several files and no occurrence.txt: a.csv, b.csv"},
      {"empty.zip", "empty.zip: the zip archive holds no file"},
      {"damaged.zip", "damaged.zip/occurrence.txt: cannot read: CRC error"},
      {"bad.zip", "bad.zip/records.tsv:50001: 2 fields, the header has 7"},
  };
  for (auto [file, want] : cases) {
    SCOPED_TRACE(file);
    PrepareOptions o = options(s);
    o.records = s.path(file);
    try {
      prepare(o, s.path("out"));
      ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
      std::string w = e.what();
      // Only the start of the message is compared, as long as the folder, the slash and the wanted
      // text, so further words after it are accepted.
      EXPECT_EQ(w.substr(0, std::min(w.size(), s.dir().size() + 1 + std::strlen(want))),
                s.dir() + "/" + want);
    }
    EXPECT_FALSE(s.exists("out"));
  }
  // The undamaged archive must be read to its end, which shows that damaged.zip fails by its check
  // sum alone. All its records are alike and merge into one row, but `kept` counts them before
  // merging.
  PrepareOptions o = options(s);
  o.records = s.path("big.zip");
  EXPECT_EQ(prepare(o, s.path("out")).kept, 200000);
}

// The example download prepared and run: the engine sees every cell, species and row that
// the preparation wrote, counts in trend.csv what occurrences.csv holds, and finds the
// trends the synthetic data were made with, and no others.
TEST(prepare_test, example_download_through_run_to_trends) {
  Scratch s;
  PrepareOptions p;
  p.records = EXAMPLES "/records.tsv";
  p.cell = "10km";
  // The 40 years from 1985 to 2024 in steps of five make eight periods, 1985-1989 to 2020-2024.
  // The checks on the run below count on that 8.
  p.periods = "1985:2024:5";
  p.quiet = true;
  PrepareSummary ps = prepare(p, s.path("prepared"));
  EXPECT_EQ(ps.read, 3000);
  Options o;
  o.occurrences = s.path("prepared/occurrences.csv");
  o.locations = s.path("prepared/locations.csv");
  o.out = s.path("results");
  o.quiet = true;
  Outcome r = run(o, {});
  // What the engine counts must equal what the preparation reported. It may find no repeats,
  // because the rows are already distinct, and no record without a location, because each cell in
  // occurrences.csv is also in locations.csv.
  EXPECT_EQ(r.samples, ps.cells);
  EXPECT_EQ(r.species, ps.species);
  EXPECT_EQ(r.periods, 8);
  EXPECT_EQ(r.observations, ps.rows);
  EXPECT_EQ(r.repeated_records, 0);
  EXPECT_EQ(r.records_without_location, 0);

  // Each row of occurrences.csv is a distinct cell, species and period, so counting the rows of a
  // species and period counts its cells.
  std::map<std::pair<std::string, std::string>, int> cells;  // (species, period) -> cells
  Table occ(o.occurrences);
  while (occ.next()) ++cells[{std::string(occ.field(1)), std::string(occ.field(2))}];
  // Filled in the order of the rows of trend.csv, so front() and back() below are the first and
  // last period only as long as that file lists the periods of a species in time order.
  std::map<std::string, std::vector<double>> factors;  // species -> factor by period
  Table trend(s.path("results/trend.csv"));
  int k_sp = trend.column("species"), k_per = trend.column("period");
  int k_tf = trend.column("tfactor"), k_n = trend.column("count");
  int rows = 0;
  while (trend.next()) {
    ++rows;
    std::string sp(trend.field(k_sp)), per(trend.field(k_per));
    // A species not seen in a period is missing from the map, and [] then gives 0, which is the
    // count its row must have. The parentheses keep the comma inside the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(std::stoi(std::string(trend.field(k_n))), (cells[{sp, per}])) << sp << " " << per;
    factors[sp].push_back(std::stod(std::string(trend.field(k_tf))));
  }
  // Each species has a row for each of the eight periods, also for those in which it was not
  // found.
  EXPECT_EQ(rows, ps.species * 8);
  const std::set<std::string> down = {"Quomous lumaata", "Gliomaa maequiensis",
                                      "Vaeleseaus baepaeensis", "Madiguus dogluensis"};
  const std::set<std::string> up = {"Seafuus neagoata", "Piobudius quurioata",
                                    "Safaetia breabrioata", "Garocheaus tetaensis"};
  for (auto& sp : down) EXPECT_LT(factors[sp].back(), factors[sp].front()) << sp;
  for (auto& sp : up) EXPECT_GT(factors[sp].back(), factors[sp].front()) << sp;
  // Significant long-term trends only where the data were given one, and in its direction.
  Table lt(s.path("results/longterm.csv"));
  int k_lsp = lt.column("species"), k_tr = lt.column("trend");
  int found = 0;
  while (lt.next()) {
    std::string sp(lt.field(k_lsp)), t(lt.field(k_tr));
    if (t == "stable" || t == "insufficient") continue;
    ++found;
    // A trend for a species in neither set is compared with "none" and fails, so a false finding
    // is caught as well as a wrong direction.
    EXPECT_EQ(t, down.count(sp) ? "decrease" : up.count(sp) ? "increase" : "none") << sp;
  }
  // Without this the loop would pass if no trend at all were found. It does not ask for all eight
  // species, since some may fall short of significance.
  EXPECT_GE(found, 2);
}

// The options as `tfactor prepare` and `tfactor run --records` take them.
TEST(prepare_test, flags) {
  // Parses with a fresh app and returns the options along with the error text, empty on success.
  // CLI11 takes a vector of arguments in reverse order, hence the std::reverse. The app knows only
  // the flags that prepare_flags adds.
  auto parse = [](bool for_run, std::vector<std::string> args) {
    CLI::App app;
    PrepareOptions o;
    prepare_flags(app, o, for_run);
    std::reverse(args.begin(), args.end());
    try {
      app.parse(args);
    } catch (const CLI::ParseError& e) {
      return std::pair{o, std::string(e.what())};
    }
    return std::pair{o, std::string()};
  };
  // Each flag gets a value that differs from its default and from the others, so one bound to the
  // wrong field would show.
  auto [o, err] = parse(false, {"--records",
                                "r.zip",
                                "--cell",
                                "2km",
                                "--periods",
                                "1970:2024:10",
                                "--crs",
                                "EPSG:27700",
                                "--max-uncertainty",
                                "700",
                                "--gridref-col",
                                "osgr",
                                "--species-col",
                                "taxon",
                                "--year-col",
                                "yr",
                                "--lat-col",
                                "la",
                                "--lon-col",
                                "lo",
                                "--out",
                                "d",
                                "--quiet"});
  EXPECT_EQ(err, "");
  EXPECT_EQ(o.records, "r.zip");
  EXPECT_EQ(o.cell, "2km");
  EXPECT_EQ(o.periods, "1970:2024:10");
  EXPECT_EQ(o.crs, "EPSG:27700");
  EXPECT_EQ(o.max_uncertainty, 700);
  EXPECT_EQ(o.gridref_col, "osgr");
  EXPECT_EQ(o.species_col, "taxon");
  EXPECT_EQ(o.year_col, "yr");
  EXPECT_EQ(o.lat_col, "la");
  EXPECT_EQ(o.lon_col, "lo");
  EXPECT_EQ(o.out, "d");
  EXPECT_TRUE(o.quiet);
  // Only the required flags are given, so the column names must keep their defaults. The maximum
  // uncertainty stays unset rather than 0, which lets prepare() derive it from the cell size.
  auto [d, none] =
      parse(false, {"--records", "r", "--cell", "1km", "--periods", "1990", "--out", "d"});
  EXPECT_EQ(none, "");
  EXPECT_FALSE(d.max_uncertainty);
  EXPECT_EQ(d.species_col, "species");
  EXPECT_EQ(d.lat_col, "decimalLatitude");
  EXPECT_EQ(d.lon_col, "decimalLongitude");
  EXPECT_EQ(d.year_col, "year");
  EXPECT_EQ(parse(false, {"--records", "r", "--cell", "1km", "--out", "d"}).second,
            "--periods is required");
  // The wording for a value that is not a number is left open; only the refusal is checked.
  EXPECT_NE(parse(false, {"--records", "r", "--cell", "1km", "--periods", "1990", "--out", "d",
                          "--max-uncertainty", "far"})
                .second,
            "");
  // In a run, the preparation's options go with --records; --out is the run's own.
  EXPECT_EQ(parse(true, {}).second, "");
  // In a run these flags are optional as a group, but one given without --records would have no
  // effect, so it is refused.
  EXPECT_EQ(parse(true, {"--cell", "1km"}).second, "--cell requires --records");
  EXPECT_EQ(parse(true, {"--records", "r", "--cell", "1km", "--periods", "1990"}).second, "");
  // With for_run set, prepare_flags leaves --out to the run's own flags, so this app does not
  // accept it.
  EXPECT_NE(parse(true, {"--records", "r", "--out", "d"}).second, "");
}

}  // namespace
}  // namespace tf
