// The HTML report of a results folder: one self-contained page (inline SVG, CSS and a little
// JavaScript) with the run summary, the species table, species plots, maps of the samples
// and the input phi histogram.
#pragma once

#include <string>

namespace tf {

// Reads DIR's CSV files and run.json and writes DIR/report.html. A missing or malformed
// file throws DataError (file, line, what) or std::runtime_error naming the file.
void write_report(const std::string& dir);

}  // namespace tf
