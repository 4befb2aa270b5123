// Steps between reading and coding the inputs of a run: the periods ordered (and binned),
// names that may stand for one species listed, thin periods noticed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tfactor/pipeline/periodorder.h"
#include "tfactor/input/readers.h"

namespace tf {

// The periods of a run after order_periods: d.periods holds the periods (equal numbers
// merged, or the ranges) and the records point at them; records outside every range are
// dropped.
struct Periods {
  PeriodKind kind = PeriodKind::text;
  std::vector<uint32_t> order;  // period numbers in time order
  std::vector<double> x;        // period number -> value on the slope's axis (numbers, dates, ranges)
  int64_t outside = 0;          // records outside every range of --periods, dropped
  bool by_position() const { return kind == PeriodKind::text || kind == PeriodKind::given; }
};
// Orders d's periods by o.period_order and o.periods (UsageError for a bad list, DataError
// naming the file for a label the order lacks).
Periods arrange_periods(const Options& o, Data& d);

// Two species names that differ only in case, in runs of blanks or by a trailing authority,
// with the records of each.
struct NamePair {
  std::string a, b;
  int64_t na = 0, nb = 0;
};
struct NamePairs {
  int64_t count = 0;            // all pairs
  std::vector<NamePair> first;  // the first few, in the order of the names' numbers
};
// Pairs of a name with each later name of the same name_key; records counted in d.occ.
NamePairs possible_duplicates(const Data& d, size_t most = 10);
// The name without what possible_duplicates ignores: folded case, single blanks, and the
// words after the genus and epithet that are not a rank (subsp., var., f., ...) and its name;
// a second word in brackets or ending in a point is an authority, not an epithet.
std::string name_key(const std::string& name);

// The warning about periods too many or too thin for stable factors, empty when there is
// none: more than 50 periods, or a median period with fewer than 5 records per species
// recorded in it.
std::string thin_periods(const Data& d);

// Puts a UTF-8 byte-order mark before every CSV file in dir (--excel), for spreadsheets.
void excel_marks(const std::string& dir);

}  // namespace tf
