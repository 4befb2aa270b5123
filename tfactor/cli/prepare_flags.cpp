/*
 * Binds the command line's options to the fields of a PrepareOptions, for two commands that share
 * them. The shared options are registered first, then the flag picks the rules: a run ties them to
 * --records, while prepare makes three of them required and adds its own.
 */
#include "tfactor/cli/prepare_flags.h"

#include <CLI/CLI.hpp>
#include <vector>

namespace tf {

// CLI11 keeps references to the fields of o and fills them at parse time, so o must outlive the
// parsing of app. The defaults shown in the help are read from o during this call.
void prepare_flags(CLI::App& app, PrepareOptions& o, bool for_run) {
  auto* rec = app.add_option("--records", o.records,
                             "Raw records: a Darwin Core download (CSV or TSV, or the zip as "
                             "downloaded) or any table with a header");
  auto* cell = app.add_option("--cell", o.cell, "Cell size: 1km, 2km, 10km, or metres");
  auto* per = app.add_option("--periods", o.periods,
                             "Periods: year ranges 1970-1989,1990-2009 or a step 1970:2024:10");
  // Gathered so that the loop below can tie each one to --records; an option left out would be
  // accepted in a run without it.
  std::vector<CLI::Option*> more = {
      app.add_option("--crs", o.crs,
                     "Projected system in metres: EPSG code or PROJ string (default "
                     "EPSG:3035; EPSG:27700 with --gridref-col)")
          ->check(CLI::Validator(
              [](std::string& v) {
                // To CLI11 an empty return means valid and any other text is the error, so
                // "EPSG:abc" passes here.
                return v.empty() ? std::string("give an EPSG code or a PROJ string, not nothing")
                                 : std::string();
              },
              "SYSTEM")),
      app.add_option("--max-uncertainty", o.max_uncertainty,
                     "Largest coordinateUncertaintyInMeters kept (default half the cell)"),
      app.add_option("--lat-col", o.lat_col, "Latitude column")->capture_default_str(),
      app.add_option("--lon-col", o.lon_col, "Longitude column")->capture_default_str(),
      app.add_option("--year-col", o.year_col, "Year column (else the start of eventDate)")
          ->capture_default_str(),
      app.add_option("--gridref-col", o.gridref_col,
                     "Column of British grid references (TL45, TL45Q, TL4356), in place of "
                     "latitude and longitude")};
  if (for_run) {
    // Each of these belongs to a records run: it needs --records, and --records needs the
    // cell and the periods (checked when the run starts).
    for (auto* opt : more) opt->needs(rec);
    // --periods without --records bins the periods of --occurrences.
    cell->needs(rec);
    // Leaves before the required() calls, so a run without --records still parses.
    return;
  }
  rec->required();
  cell->required();
  per->required();
  app.add_option("--species-col", o.species_col, "Species column")->capture_default_str();
  app.add_option("--out", o.out, "Output folder (new, or empty)")->required();
  app.add_flag("--quiet", o.quiet, "Show only errors");
}

}  // namespace tf
