// Square grid cells over projected metres and their names, and the reading of British
// National Grid references. Cells are named by the convention of their grid: the European
// reference grid's codes over EPSG:3035 (`10kmE432N321`), Ordnance Survey grid references
// over EPSG:27700 (`TL45`, `TL45Q`, `TL4356`), `E<x>N<y>` (the south-west corner in metres)
// over any other system. The projection itself is PROJ's (see projection.h); this is only
// naming and arithmetic on metres.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tf {

// A cell size in whole metres from "1km", "2km", "10km", "100m", "2.5km" or "2500";
// nullopt for anything else (no unit other than m and km, no fractions of a metre).
std::optional<int64_t> parse_cell_size(std::string_view s);

// The size as the European grid writes it: "10km", "1km", "100m", "2500m".
std::string cell_size_label(int64_t side);

// A square of a grid reference: its south-west corner and its side, in National Grid metres.
struct Square {
  int64_t e = 0, n = 0;  // easting, northing of the south-west corner
  int64_t side = 0;      // 100000 (letters only), 10000, 5000 (quadrant), 2000 (tetrad), ... 1
  bool operator==(const Square&) const = default;
};

// Reads a National Grid reference: two letters, then an even number of digits (up to ten),
// after two digits optionally a tetrad letter (`TL45Q`, 2 km) or a quadrant (`TL45NE`, 5 km).
// Blanks are ignored and letters may be of either case. nullopt, with the reason in *why,
// for anything else, including references outside the lettered grid.
std::optional<Square> parse_gridref(std::string_view ref, std::string* why = nullptr);

// The National Grid's lettered extent: 0 <= e < 700 km, 0 <= n < 1300 km.
bool in_national_grid(int64_t e, int64_t n);

// True for the sides that have an Ordnance Survey name: 100 km, 10 km, 5 km, 2 km and the
// powers of ten below.
bool os_side(int64_t side);

// The Ordnance Survey name of the square of the given side (os_side) whose south-west
// corner is (e, n), a multiple of the side inside the lettered grid: "TL", "TL45",
// "TL45NE", "TL45Q", "TL4356", "TL435567", ...
std::string os_name(int64_t e, int64_t n, int64_t side);

// How a grid's cells are named.
enum class Naming { plain, eea, os };

// A square grid with cells of `side` metres aligned on the origin; cell (ix, iy) covers
// [ix * side, (ix + 1) * side) by [iy * side, (iy + 1) * side).
struct Grid {
  int64_t side = 0;  // metres
  Naming naming = Naming::plain;

  // The cell holding the point (floor division; a point on an edge belongs to the cell east
  // or north of it).
  int64_t index(double v) const;
  // The cell holding the whole square, or nullopt when the square is larger than a cell or
  // straddles a cell edge (coarser than the cell).
  std::optional<std::pair<int64_t, int64_t>> cell_of(const Square& sq) const;
  // False for a cell that its naming cannot name (Ordnance Survey: outside the lettered grid).
  bool nameable(int64_t ix, int64_t iy) const;
  std::string name(int64_t ix, int64_t iy) const;
  // The cell's centre in metres.
  double centre(int64_t i) const { return (double(i) + 0.5) * double(side); }
};

}  // namespace tf
