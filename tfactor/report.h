// The report of a results folder: report.html, one self-contained page.
#pragma once

#include <string>

namespace tf {

// Reads the folder's CSV files and run.json and writes DIR/report.html.
void write_report(const std::string& dir);

}  // namespace tf
