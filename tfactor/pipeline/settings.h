// The settings of `tfactor run`, declared once: for each its name, default, range, help
// text and how it is read. The command line's options and help, the checks of a run,
// run.json, the R package's defaults and the README's table all come from this table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tfactor/input/table.h"

namespace tf {

// How a setting is read.
enum class Read {
  real,    // a number as the trend program reads its answer (F8.4), from lo to hi
  count,   // a whole number of at least lo
  column,  // the name of a column of the input tables
  text,    // a text of its own form (lo describes it), checked when the run starts
};

struct Setting {
  const char* name;   // the option without its dashes ("phi", "sample-col")
  const char* key;    // the name in run.json and of the R argument ("phi", "sample")
  const char* def;    // the default, as text
  Read read;
  const char* lo;     // the range, as text ("" for no bound)
  const char* hi;
  const char* title;  // what it is, for the help text
  bool shown = true;  // the default is shown in the help (not for threads: 0 means "all")
  const char* rarg = nullptr;  // in R when it differs from key: "cols$occurrences"; "": none
};

// The settings of `tfactor run` in the order of the help.
namespace setting {
inline constexpr Setting phi{"phi", "phi", "0.74", Read::real, "0.50", "0.95", "Target phi"};
inline constexpr Setting benchmark{"benchmark", "benchmark", "0.2703", Read::real, "0.08", "0.5",
                                   "Benchmark limit"};
inline constexpr Setting nearest{"nearest", "nearest", "200", Read::count, "1", "",
                                 "Neighbours by distance"};
inline constexpr Setting neighbours{"neighbours", "neighbours", "100", Read::count, "1", "",
                                    "Neighbours by similarity"};
inline constexpr Setting threads{"threads", "threads", "0", Read::count, "0", "",
                                 "Worker threads (default: one per processor)", false};
inline constexpr Setting min_records{"min-records", "min_records", "5", Read::count, "1", "",
                                     "Records below which a factor is few_records and a trend "
                                     "insufficient"};
inline constexpr Setting sample{"sample-col", "sample", "sample", Read::column, "", "",
                                "Column of sample names"};
inline constexpr Setting species{"species-col", "species", "species", Read::column, "", "",
                                 "Column of species names"};
inline constexpr Setting period{"period-col", "period", "period", Read::column, "", "",
                                "Column of periods"};
inline constexpr Setting x{"x-col", "x", "x", Read::column, "", "", "Column of x coordinates"};
inline constexpr Setting y{"y-col", "y", "y", Read::column, "", "", "Column of y coordinates"};
inline constexpr Setting period_order{"period-order", "period_order", "", Read::text,
                                   "LABEL,LABEL,... or @FILE", "",
                                   "The periods in time order (default: by their labels)", false};
inline constexpr Setting encoding{"encoding", "encoding", "utf-8", Read::text,
                               "utf-8, latin1 or cp1252", "", "Encoding of the input files",
                               true, ""};
inline constexpr Setting occurrences_cols{"occurrences-cols", "occurrences_cols", "", Read::text,
                                       "sample=COL,species=COL,period=COL", "",
                                       "Columns of the records file", false, "cols$occurrences"};
inline constexpr Setting locations_cols{"locations-cols", "locations_cols", "", Read::text,
                                     "sample=COL,x=COL,y=COL", "", "Columns of the locations",
                                     false, "cols$locations"};
inline constexpr Setting training_cols{"training-cols", "training_cols", "", Read::text,
                                    "sample=COL,species=COL", "", "Columns of the training set",
                                    false, "cols$training"};
// Samples above which frequencies.csv is left out unless asked for.
inline constexpr int64_t frequencies_upto = 20000;
}  // namespace setting

// Every setting above, in order.
const std::vector<const Setting*>& settings();

// A whole-number default (of a count).
constexpr int whole(const char* s) {
  int v = 0;
  for (; *s; ++s) v = v * 10 + (*s - '0');
  return v;
}

// The help text: the title, with the range of a real ("Target phi, 0.50 to 0.95").
std::string help(const Setting& s);

// The settings as a Markdown table (the README's): option, R argument, default, range,
// meaning.
std::string markdown();

// What `tfactor run` is told. Paths left empty were not given.
struct Options {
  std::string occurrences, locations, training, weights, exclude, out;
  std::string phi = setting::phi.def;              // read as the trend program reads its answer
  std::string benchmark = setting::benchmark.def;  // likewise
  int nearest = whole(setting::nearest.def);        // the distance program's number
  int neighbours = whole(setting::neighbours.def);  // the weights program's number
  int threads = whole(setting::threads.def);        // worker threads; 0: one per processor
  int min_records = whole(setting::min_records.def);  // below: few_records, insufficient
  bool quiet = false;                               // errors only
  int frequencies = -1;  // write frequencies.csv: 1 yes, 0 no, -1 up to frequencies_upto samples
  std::string sample_col = setting::sample.def, species_col = setting::species.def;
  std::string period_col = setting::period.def;
  std::string x_col = setting::x.def, y_col = setting::y.def;
  // Columns of one file (--occurrences-cols and friends): ROLE=COLUMN,... over the above.
  std::string occurrences_cols, locations_cols, training_cols;
  std::string encoding = setting::encoding.def;  // of the input files (UTF-16 with its mark always)
  std::string period_order;  // --period-order: LABEL,LABEL,... or @FILE; empty: by the labels
  std::vector<std::string> period_labels;  // the order as a list (R), in place of period_order
  std::string periods;       // --periods: ranges of years to bin the periods into; empty: none
  bool excel = false;        // CSV results with a UTF-8 byte-order mark
  std::vector<std::string> argv;  // the command as typed, for run.json
  std::string scratch;  // a folder in the staging folder removed before it is put in place
};

// Where o holds a setting: its text (a real or a column), or its number (a count); the
// other is null.
std::string* text(Options& o, const Setting& s);
const std::string* text(const Options& o, const Setting& s);
int* number(Options& o, const Setting& s);
// Checks a real setting's text and reads it (UsageError when it is not a number in range).
float readreal(const Setting& s, const std::string& text);
// The encoding of o's input files (UsageError for another name than utf-8, latin1, cp1252).
Encoding encoding_of(const Options& o);
// Checks a count (UsageError when it is below its range).
void checkcount(const Setting& s, int v);

}  // namespace tf
