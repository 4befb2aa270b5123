// `tfactor prepare`: raw records (a Darwin Core download, or any table of points or of
// British grid references) to the grid cells and periods that `tfactor run` reads.
// Records are streamed: memory grows with the distinct cell, species and period
// combinations, not with the rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tfactor/pipeline/console.h"

namespace tf {

struct PrepareOptions {
  std::string records;  // the records file: CSV or TSV with a header, or a zip holding one
  std::string cell;     // cell size: 1km, 2km, 10km, or metres
  std::string crs;      // EPSG code or PROJ string; empty: EPSG:3035, or EPSG:27700 for grid refs
  std::string periods;  // 1970-1989,1990-2009 or first:last:step
  std::optional<double> max_uncertainty;  // metres; default half the cell size
  std::string species_col = "species";
  std::string lat_col = "decimalLatitude";
  std::string lon_col = "decimalLongitude";
  std::string year_col = "year";  // else the start of eventDate
  std::string gridref_col;        // British grid references in place of latitude/longitude
  std::string out;                // the output folder of `tfactor prepare`
  bool quiet = false;             // no console summary
  bool keep_empty = false;        // write empty files when no record is kept (else an error)
};

// Why a record is left out, in the order the checks are made: a record counts under the
// first that applies.
enum Drop {
  kAbsent,          // occurrenceStatus is "absent"
  kNoSpecies,       // empty species
  kNoLocation,      // no usable coordinates, or a grid reference that does not parse
  kUncertain,       // coordinateUncertaintyInMeters above the maximum
  kCoarse,          // a grid reference coarser than the cell
  kNoYear,          // neither a year nor an eventDate that starts with one
  kOutsidePeriods,  // the year lies in no period
  kSpansPeriods,    // eventDate spans years of more than one period (or outside them)
  kOutsideArea,     // outside the projection's area of use (or the lettered National Grid)
  kDrops
};

// The key of each cause in prepare.json, and its wording on the console.
extern const std::array<const char*, kDrops> kDropKey;
extern const std::array<const char*, kDrops> kDropText;

struct PrepareSummary {
  int64_t read = 0;                       // records read (data lines, the header not counted)
  int64_t kept = 0;                       // records in the output (before repeats are merged)
  std::array<int64_t, kDrops> dropped{};  // records left out, by cause
  std::array<std::vector<std::string>, kDrops> first{};  // "file:line" of the first few
  std::array<std::vector<std::string>, kDrops> why{};    // what was wrong with them
  int64_t cells = 0, species = 0, rows = 0;              // distinct cells and species; output rows
  std::vector<std::string> periods;                      // period labels in time order
  std::vector<int64_t> period_records;                   // kept records per period
  std::vector<int64_t> period_rows;                      // output rows per period
};

// Reads o.records and writes DIR/occurrences.csv (sample,species,period: one row per distinct
// cell, species and period), DIR/locations.csv (sample,x,y: each cell's centre in metres of
// the projection) and DIR/prepare.json (settings and counts). DIR must not exist or be
// empty; it is written under a temporary name beside it and renamed when complete, so a
// failed run leaves nothing under DIR. Unless o.quiet, prints a summary on standard output,
// or line by line through con.info; con.progress hears of the bytes read ("prepare", done,
// total) and may throw Interrupted to stop. Throws UsageError for a bad option value,
// DataError (file and line) for bad input, and std::runtime_error when an output file cannot
// be written.
PrepareSummary prepare(const PrepareOptions& o, const std::string& dir);
PrepareSummary prepare(const PrepareOptions& o, const std::string& dir, const Console& con);

}  // namespace tf
