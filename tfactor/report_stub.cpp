// A placeholder page until the report module lands.
#include <fstream>

#include "platform.h"
#include "report.h"

namespace tf {

void write_report(const std::string& dir) {
  std::ofstream f(tk::path_utf8(dir) / "report.html");
  f << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>tfactor report</title></head>"
       "<body><p>See trend.csv and longterm.csv.</p></body></html>\n";
}

}  // namespace tf
