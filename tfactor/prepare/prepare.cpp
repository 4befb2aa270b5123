/*
 * Turns a table of species records into CSV files of occurrences and cell centres, with a JSON
 * account of settings and counts. The options are resolved first; then the calling thread reads,
 * checks and numbers records while a worker projects them and gathers distinct combinations of
 * cell, species and period. Blocks pass between the two through a bounded Channel, which also
 * signals the end of input and failure. The worker's tally may be read only after the join.
 * Sorting and writing follow on the calling thread, into a staging folder that is committed last.
 */
#include "tfactor/prepare/prepare.h"

#include <proj.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "tfactor/prepare/gridref.h"
#include "tfactor/input/text.h"
#include "tfactor/prepare/periods.h"
#include "toolkit/platform.h"
#include "tfactor/prepare/projection.h"
#include "tfactor/prepare/download.h"
#include "tfactor/input/table.h"
#include "tfactor/output/csv.h"
#include "tfactor/output/staging.h"

namespace tf {

// Indexed by Drop, like kDropText, so the two lists must keep the same order. These keys name the
// causes in prepare.json.
const std::array<const char*, kDrops> kDropKey = {
    "absent",  "no_species",      "no_location",   "uncertainty", "coarse_gridref",
    "no_year", "outside_periods", "spans_periods", "outside_area"};
const std::array<const char*, kDrops> kDropText = {"occurrenceStatus absent",
                                                   "no species",
                                                   "no coordinates or grid reference",
                                                   "coordinate uncertainty above the maximum",
                                                   "grid reference coarser than the cell",
                                                   "no year",
                                                   "year outside the periods",
                                                   "eventDate spans more than one period",
                                                   "outside the projection's area of use"};

namespace {

constexpr size_t kBlock = 1 << 15;  // records per block handed from the reader to the projector
// With 32768 records to a block, at most 131072 records wait in the queue; beyond that the reader
// is held back until the projector catches up.
constexpr size_t kQueue = 4;        // blocks in flight between the two
constexpr size_t kFirst = 3;        // dropped records noted per cause

// ---- settings ----------------------------------------------------------------------

struct Setup {
  Grid grid;
  std::vector<Period> periods;
  double max_unc = 0;                // metres
  std::string crs;                   // as given, or the default
  std::string crs_name;              // its name as PROJ gives it
  std::unique_ptr<Projection> proj;  // null for grid references (already in metres)
};

// Checks the options before any records file is opened and throws UsageError at the first one that
// cannot be used. The rest of the preparation relies on the periods being non-empty and on the
// cell side being at most 1000 km.
Setup resolve(const PrepareOptions& o) {
  Setup s;
  if (o.records.empty()) throw UsageError("--records: no records file given");
  if (o.cell.empty()) throw UsageError("--records needs --cell");
  if (o.periods.empty()) throw UsageError("--records needs --periods");
  auto side = parse_cell_size(o.cell);
  if (!side || *side > 1000000)
    throw UsageError("--cell: \"" + o.cell +
                     "\" is not a cell size (1km, 2km, 10km, or whole metres up to 1000km)");
  s.grid.side = *side;
  std::string err;
  s.periods = parse_periods(o.periods, err);
  if (s.periods.empty()) throw UsageError("--periods: " + err);
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // along with zero and negative numbers.
  if (o.max_uncertainty && !(*o.max_uncertainty > 0 && std::isfinite(*o.max_uncertainty)))
    throw UsageError("--max-uncertainty: give a positive number of metres");
  // Without the option the limit is half a cell side, so 2 km cells accept an uncertainty of up to
  // 1000 m.
  s.max_unc = o.max_uncertainty ? *o.max_uncertainty : double(s.grid.side) / 2;
  bool gridref = !o.gridref_col.empty();
  s.crs = !o.crs.empty() ? o.crs : gridref ? "EPSG:27700" : "EPSG:3035";
  std::string id = s.crs;
  // On this branch s.proj stays null, which later tells both threads that the coordinates are
  // metres and need neither projection nor the area test.
  if (gridref) {
    // References are National Grid metres already; only the system's identity is checked.
    Projection p(s.crs);
    if (p.id() != "EPSG:27700")
      throw UsageError("--gridref-col: British grid references are in EPSG:27700, not " + s.crs);
    id = p.id(), s.crs_name = p.name();
  } else {
    s.proj = std::make_unique<Projection>(s.crs);
    id = s.proj->id(), s.crs_name = s.proj->name();
  }
  // Naming follows the identifier PROJ reports, not the text the user gave. A National Grid cell
  // size that os_side refuses, such as 500 m, leaves the grid's default naming in place.
  if (id == "EPSG:3035") s.grid.naming = Naming::eea;
  if (id == "EPSG:27700" && os_side(s.grid.side)) s.grid.naming = Naming::os;
  return s;
}

// ---- reading -------------------------------------------------------------------------

// Records that passed the reader's checks, on their way to the projector.
struct Block {
  // Entry i of the five vectors belongs to one record, so they must grow together. After forward()
  // in project(), x and y hold projected metres instead of degrees.
  std::vector<double> x, y;   // longitude and latitude, or National Grid metres
  std::vector<uint32_t> sp;   // species number
  std::vector<uint32_t> per;  // period number
  std::vector<int64_t> line;  // line of the record in the file
  size_t size() const { return x.size(); }
};

// A bounded hand-over of blocks from one thread to another.
class Channel {
 public:
  // Blocks while the queue is full; false when the receiver has stopped.
  bool put(Block b) {
    std::unique_lock lk(m_);
    // Waiting for stopped_ as well wakes a reader that is blocked on a full queue when the
    // projector has failed; it would otherwise wait forever.
    cv_.wait(lk, [&] { return q_.size() < kQueue || stopped_; });
    if (stopped_) return false;
    q_.push_back(std::move(b));
    // Both threads wait on this one condition variable, each for its own condition, and both
    // conditions are tested again under the lock.
    cv_.notify_all();
    return true;
  }
  // False at the end.
  bool get(Block& b) {
    std::unique_lock lk(m_);
    cv_.wait(lk, [&] { return !q_.empty() || closed_; });
    // An empty queue here means the channel is closed. Blocks queued before close() are still
    // handed out first, so no record is lost at the end.
    if (q_.empty()) return false;
    b = std::move(q_.front());
    q_.pop_front();
    cv_.notify_all();
    return true;
  }
  void close() {
    std::lock_guard lk(m_);
    closed_ = true;
    cv_.notify_all();
  }
  // Releases put() but does not end get(): a receiver still waiting needs close() as well.
  void stop() {
    std::lock_guard lk(m_);
    stopped_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Block> q_;
  bool closed_ = false, stopped_ = false;
};

// Counts of dropped records, with the first few noted (line and what was wrong).
struct Drops {
  // Each thread fills a Drops of its own, so add() needs no lock; prepare() merges the two after
  // the join.
  std::array<int64_t, kDrops> n{};
  std::array<std::vector<std::pair<int64_t, std::string>>, kDrops> first;
  void add(Drop d, int64_t line, std::string_view why) {
    // The count is compared before it goes up, so the values 0, 1 and 2 are noted and the fourth
    // record of a cause is merely counted.
    if (n[d]++ < int64_t(kFirst)) first[d].emplace_back(line, why);
  }
};

// One distinct cell, species and period: 16 bytes, and a hash that cannot throw, so that a
// set node holds no cached hash.
struct Combo {
  int32_t ix, iy;  // cell (|ix|, |iy| < 1e9: see project())
  uint32_t sp, per;
  bool operator==(const Combo&) const = default;
};
struct ComboHash {
  size_t operator()(const Combo& c) const noexcept {
    // The cast through uint32_t stops a negative iy from spreading its sign over the half that
    // holds ix: -1 becomes 0xffffffff, not 64 set bits.
    uint64_t a = uint64_t(uint32_t(c.ix)) << 32 | uint32_t(c.iy);
    uint64_t b = uint64_t(c.sp) << 32 | c.per;
    uint64_t h = (a ^ (b * 0x9e3779b97f4a7c15ULL)) * 0xbf58476d1ce4e5b9ULL;
    // Multiplication carries differences towards the high bits; the shift folds them back into the
    // low ones, which matter when a bucket is chosen.
    return size_t(h ^ (h >> 31));
  }
};

// The transparent hash, with std::equal_to<>, lets the species map be searched by string_view, so
// a name already known costs no new string.
struct StrHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Only a is lowered, and only in ASCII, so b must be given in small letters: "Absent" matches
// "absent", but not the other way round.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

std::optional<double> number(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = tk::fromchars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up, so "50 m" is no number, and neither are infinities and NaN.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// A latitude or longitude: in a semicolon-delimited file one comma and no point is a
// decimal comma; elsewhere such a number is an error at its line, with the hint.
std::optional<double> degrees(std::string_view s, const Table& t) {
  s = trim(s);
  size_t comma = s.find(',');
  if (comma == std::string_view::npos) return number(s);
  bool one = s.find(',', comma + 1) == std::string_view::npos && s.find('.') == std::string_view::npos;
  // "52,25" becomes 52.25 in a file with semicolons. With another delimiter it throws and ends the
  // preparation, while text that would be no number even with a point, such as "a,b", gives
  // nullopt and costs just that record.
  if (!one || t.delimiter() != ';') {
    if (one && number(std::string(s.substr(0, comma)) + "." + std::string(s.substr(comma + 1))))
      throw DataError(t.name(), t.line(),
                      "coordinate \"" + std::string(s) +
                          "\" has a decimal comma; write decimals with a point, or save the file "
                          "with semicolons between fields");
    return std::nullopt;
  }
  std::string v(s);
  v[comma] = '.';
  return number(v);
}

// Keeps the first 40 bytes, which bounds the length of a note; the dots show that something was
// cut.
std::string quoted(std::string_view s) {
  std::string r = "\"";
  for (char c : s.substr(0, 40)) r += c == '"' ? std::string("\\\"") : std::string(1, c);
  return r + (s.size() > 40 ? "...\"" : "\"");
}

// Column numbers of the records table; -1 for a column it lacks.
struct Cols {
  int species = -1, lat = -1, lon = -1, gridref = -1, year = -1, date = -1, status = -1, unc = -1;
};

// Required columns go through t.column, optional ones through t.find, whose negative result means
// absent. With grid references c.unc stays -1 even if the table has an uncertainty column, so no
// uncertainty limit applies to them.
Cols columns(const Table& t, const PrepareOptions& o) {
  Cols c;
  c.species = t.column(o.species_col);
  if (!o.gridref_col.empty()) {
    c.gridref = t.column(o.gridref_col);
  } else {
    c.lat = t.column(o.lat_col);
    c.lon = t.column(o.lon_col);
    c.unc = t.find("coordinateUncertaintyInMeters");
  }
  c.year = t.find(o.year_col);
  c.date = t.find("eventDate");
  // Called for its error alone: with neither a year column nor eventDate no record could be given
  // a period.
  if (c.year < 0 && c.date < 0) t.column(o.year_col);  // names the columns found
  c.status = t.find("occurrenceStatus");
  return c;
}

// The state the projector builds: distinct combinations and the counts of kept records.
struct Tally {
  std::unordered_set<Combo, ComboHash> combos;
  std::vector<int64_t> per_records;  // kept records by period
  int64_t kept = 0;
  Drops drops;  // records outside the area, found after projection
};

// Runs on the worker thread until the channel is closed and empty. It touches s.proj->forward, its
// own Tally and the block it was handed, while the reader keeps to its own counts.
void project(const Setup& s, Channel& ch, Tally& t) {
  Block b;
  while (ch.get(b)) {
    if (s.proj) s.proj->forward(b.x.data(), b.y.data(), b.size());
    for (size_t i = 0; i < b.size(); ++i) {
      // Beyond a billion metres a "projected" point is a projection's singularity.
      if (!(std::abs(b.x[i]) < 1e9 && std::abs(b.y[i]) < 1e9)) {
        // The negated test above also brings NaN here, before it could be turned into a cell
        // index.
        t.drops.add(kOutsideArea, b.line[i], "PROJ cannot project the point");
        continue;
      }
      int64_t ix = s.grid.index(b.x[i]), iy = s.grid.index(b.y[i]);
      if (!s.grid.nameable(ix, iy)) {
        t.drops.add(kOutsideArea, b.line[i], "outside the lettered National Grid");
        continue;
      }
      // The set keeps one entry per combination, while the two counters below take in the record
      // itself: three records of a species in the same cell and period add 3 to kept and one row
      // to the output.
      t.combos.insert(Combo{int32_t(ix), int32_t(iy), b.sp[i], b.per[i]});
      ++t.per_records[b.per[i]];
      ++t.kept;
    }
  }
}

// ---- writing -------------------------------------------------------------------------

// A coordinate in plain decimals, as short as it reads back exactly.
std::string coord(double v) {
  // to_chars pays no heed to the locale, so the decimal mark is a point whatever the system's
  // settings; 545000.0 is written as 545000.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string note(const std::string& file, int64_t line) {
  return file + ":" + std::to_string(line);
}

void print_summary(std::ostringstream& os, const PrepareSummary& r, const std::string& file,
                   const Setup& s, const std::string& dir, double secs) {
  char buf[256];
  // Equals the sum of the counts by cause, because a record that is read ends up either kept or in
  // exactly one Drops count.
  int64_t dropped = r.read - r.kept;
  os << "Prepared " << file << ": " << r.read << " records read, " << r.kept << " kept, " << dropped
     << " dropped\n";
  for (int d = 0; d < kDrops; ++d) {
    if (!r.dropped[d]) continue;
    std::snprintf(buf, sizeof buf, "  %-40s %10lld", kDropText[d], (long long)r.dropped[d]);
    // The index 0 is valid because a cause with a count above zero has at least one note.
    os << buf << "   first: " << r.first[d][0];
    if (!r.why[d][0].empty()) os << " (" << r.why[d][0] << ")";
    os << "\n";
  }
  os << "Cells of " << cell_size_label(s.grid.side) << " in " << s.crs;
  if (!s.crs_name.empty() && s.crs_name != s.crs) os << " (" << s.crs_name << ")";
  os << ": " << r.cells << " cells, " << r.species << " species, " << r.periods.size()
     << " periods\n";
  std::snprintf(buf, sizeof buf, "  %-12s %10s %10s\n", "period", "records", "rows");
  os << buf;
  for (size_t p = 0; p < r.periods.size(); ++p) {
    std::snprintf(buf, sizeof buf, "  %-12s %10lld %10lld\n", r.periods[p].c_str(),
                  (long long)r.period_records[p], (long long)r.period_rows[p]);
    os << buf;
  }
  std::snprintf(buf, sizeof buf, "%.1f", secs);
  os << "Wrote " << r.rows << " rows to "
     << (std::filesystem::path(dir) / "occurrences.csv").string() << ", " << r.cells << " cells to "
     << (std::filesystem::path(dir) / "locations.csv").string() << " in " << buf << " s\n";
}

}  // namespace

// Sends information lines to standard output and sets no progress callback.
PrepareSummary prepare(const PrepareOptions& o, const std::string& dir) {
  Console con;
  con.info = [](const std::string& s) { std::cout << s << "\n"; };
  return prepare(o, dir, con);
}

PrepareSummary prepare(const PrepareOptions& o, const std::string& dir, const Console& con) {
  namespace fs = std::filesystem;
  auto t0 = std::chrono::steady_clock::now();
  Setup s = resolve(o);
  // The folder is checked and staged before any record is read.
  Staging staged(dir, [&](const std::string& n) {
    if (!o.quiet && con.info) con.info(n);
  });
  tk::checkpoint("prepare-read");
  Records in = open_records(o.records);
  // A reference into in, which must therefore live as long as the table is read.
  Table& t = *in.table;
  const std::string& file = t.name();
  Cols c = columns(t, o);
  PeriodIndex pidx(s.periods);

  // The reader checks each record and hands the ones kept to the projector in blocks.
  Tally tally;
  // Must be sized before the worker starts, since project() indexes it by period number without a
  // check.
  tally.per_records.assign(s.periods.size(), 0);
  Channel ch;
  // Written by the worker and read after the join, which orders the two accesses without a lock.
  std::exception_ptr failed;
  std::thread worker([&] {
    try {
      project(s, ch, tally);
    } catch (...) {
      // An exception that left the thread's function would terminate the program, so it is kept
      // for the calling thread, and stop() makes the reader's next put() return false.
      failed = std::current_exception();
      ch.stop();
    }
  });
  Drops drops;
  int64_t read = 0;
  // Numbers run from 0 in order of first appearance and double as indexes into species.
  std::unordered_map<std::string, uint32_t, StrHash, std::equal_to<>> species_no;
  std::vector<std::string> species;  // names by number
  try {
    Block b;
    // The block is moved away even when put() refuses it. Assigning a fresh one afterwards gives a
    // known empty state, which a moved-from vector does not promise.
    auto flush = [&] {
      if (!ch.put(std::move(b))) return false;
      b = Block{};
      b.x.reserve(kBlock), b.y.reserve(kBlock), b.sp.reserve(kBlock), b.per.reserve(kBlock);
      b.line.reserve(kBlock);
      return true;
    };
    std::string why;
    while (t.next()) {
      // Progress is reported once in 65536 records. The count goes up before any check, so read
      // includes the dropped records.
      if ((++read & 0xffff) == 0 && con.progress) con.progress("prepare", *in.done, in.total);
      int64_t line = t.line();
      // The order of the checks decides the cause a record is counted under, as the first failure
      // ends its handling: an absent record without a species counts as absent alone.
      if (c.status >= 0 && iequals(trim(t.field(c.status)), "absent")) {
        drops.add(kAbsent, line, "");
        continue;
      }
      std::string_view sp = trim(t.field(c.species));
      if (missing(sp)) {  // empty, NA, NULL, ...
        drops.add(kNoSpecies, line, sp.empty() ? "" : quoted(sp));
        continue;
      }
      double x, y;
      if (c.gridref >= 0) {
        std::string_view ref = t.field(c.gridref);
        auto sq = parse_gridref(ref, &why);
        if (!sq) {
          drops.add(kNoLocation, line, trim(ref).empty() ? why : quoted(ref) + ": " + why);
          continue;
        }
        // A square that does not fit in one cell cannot be assigned to any: TL45, 10 km wide, is
        // dropped when cells are 2 km.
        if (!s.grid.cell_of(*sq)) {
          drops.add(kCoarse, line, quoted(ref) + " is a square of " + cell_size_label(sq->side));
          continue;
        }
        // The centre of the square stands for the record: TL4356 starts at 543000, 256000 and is
        // 1000 m wide, giving 543500, 256500. As the whole square lies in one cell, index() later
        // finds that same cell.
        x = double(sq->e) + double(sq->side) / 2, y = double(sq->n) + double(sq->side) / 2;
      } else {
        std::string_view la = t.field(c.lat), lo = t.field(c.lon);
        auto lat = degrees(la, t), lon = degrees(lo, t);
        if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180) {
          if (trim(la).empty() || trim(lo).empty())
            why = "no coordinates";
          else
            why = "coordinates " + quoted(trim(la)) + ", " + quoted(trim(lo)) + " unusable";
          drops.add(kNoLocation, line, why);
          continue;
        }
        if (c.unc >= 0) {
          auto u = number(t.field(c.unc));
          // A blank or unreadable uncertainty does not drop the record, nor does one equal to the
          // limit.
          if (u && *u > s.max_unc) {
            drops.add(kUncertain, line, std::string(trim(t.field(c.unc))) + " m");
            continue;
          }
        }
        x = *lon, y = *lat;
      }
      std::optional<std::pair<int, int>> span;
      if (c.date >= 0) span = date_years(t.field(c.date));
      std::optional<int> first;
      std::string_view ytext = c.year >= 0 ? trim(t.field(c.year)) : std::string_view();
      // A filled year column takes precedence over eventDate, and an unreadable one drops the
      // record without falling back on the date. A blank one takes the first year of the date.
      if (!ytext.empty()) {
        first = parse_year(ytext);
        if (!first) {
          drops.add(kNoYear, line, "year " + quoted(ytext) + " is not a whole number");
          continue;
        }
      } else if (span) {
        first = span->first;
      } else {
        drops.add(kNoYear, line,
                  c.date >= 0 && !trim(t.field(c.date)).empty()
                      ? "eventDate " + quoted(trim(t.field(c.date)))
                      : std::string());
        continue;
      }
      int p = pidx.of(*first);
      if (p < 0) {
        drops.add(kOutsidePeriods, line, std::to_string(*first));
        continue;
      }
      // The end of an interval must lie in the same period as the chosen year. With periods
      // 1970-1989 and 1990-2009, 1989/1990 is dropped and 1990/1995 is kept.
      if (span && span->second != *first && pidx.of(span->second) != p) {
        drops.add(kSpansPeriods, line, "eventDate " + quoted(trim(t.field(c.date))));
        continue;
      }
      // Grid references skip this test; cells outside the lettered grid are caught by nameable()
      // in project().
      if (s.proj && !s.proj->in_area(x, y)) {
        drops.add(kOutsideArea, line, "latitude " + coord(y) + ", longitude " + coord(x));
        continue;
      }
      // Declared outside the branch because sp may become a view of it and is used until the
      // species has its number.
      std::string spn;  // the name in normal form C, when it is not ASCII
      if (std::any_of(sp.begin(), sp.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; })) {
        if (std::string m = invisible(sp, "species"); !m.empty()) throw DataError(t.name(), line, m);
        // Composed and decomposed spellings of an accented letter become the same bytes here, so
        // they share one species number. ASCII text is already in this form.
        spn = nfc(sp), sp = spn;
      }
      auto it = species_no.find(sp);
      if (it == species_no.end()) {
        it = species_no.emplace(std::string(sp), uint32_t(species.size())).first;
        species.emplace_back(sp);
      }
      b.x.push_back(x), b.y.push_back(y), b.sp.push_back(it->second), b.per.push_back(uint32_t(p));
      b.line.push_back(line);
      // A refused block means that the worker has failed; reading ends and its exception is
      // rethrown after the join.
      if (b.size() == kBlock && !flush()) break;
    }
    if (b.size()) flush();
    if (con.progress) con.progress("prepare", *in.done, in.total);
  } catch (...) {
    // The worker has to be joined before the exception goes on, as destroying a joinable thread
    // terminates the program. close() is what ends its wait in get(); without it the join would
    // hang.
    ch.stop();
    ch.close();
    worker.join();
    throw;
  }
  ch.close();
  worker.join();
  if (failed) std::rethrow_exception(failed);

  // Merge the notes of both threads; the first few by line.
  PrepareSummary r;
  r.read = read;
  r.kept = tally.kept;
  for (int d = 0; d < kDrops; ++d) {
    auto& f = drops.first[d];
    f.insert(f.end(), tally.drops.first[d].begin(), tally.drops.first[d].end());
    // Each thread notes its earliest records, so the three lowest lines overall are among the
    // notes of both. Only kOutsideArea can have notes from the two threads.
    std::sort(f.begin(), f.end());
    if (f.size() > kFirst) f.resize(kFirst);
    r.dropped[d] = drops.n[d] + tally.drops.n[d];
    for (auto& [line, why] : f) r.first[d].push_back(note(file, line)), r.why[d].push_back(why);
  }

  // A preparation that keeps nothing is an error with its drop counts.
  if (r.kept == 0 && !o.keep_empty) {
    std::string why;
    for (int d = 0; d < kDrops; ++d)
      if (r.dropped[d]) why += (why.empty() ? ": " : ", ") + std::to_string(r.dropped[d]) + " " + kDropText[d];
    throw DataError(file, 0,
                    "no usable rows (" + std::to_string(r.read) + " records read, none kept" + why +
                        ")");
  }

  // Cells and species in byte order of their names; rows by cell, species and period.
  std::unordered_map<uint64_t, uint32_t> cell_no;  // (ix, iy) packed -> cell number
  std::vector<std::pair<int64_t, int64_t>> cells;
  auto pack = [](int64_t ix, int64_t iy) { return uint64_t(uint32_t(ix)) << 32 | uint32_t(iy); };
  // Marks the species that still have a row: one whose records were all dropped after projection
  // has a number but must not be counted.
  std::vector<char> sp_used(species.size(), 0);
  for (const Combo& k : tally.combos) {
    // The insertion succeeds just once per cell, so its number is its position in cells.
    if (cell_no.emplace(pack(k.ix, k.iy), uint32_t(cells.size())).second)
      cells.emplace_back(k.ix, k.iy);
    sp_used[k.sp] = 1;
  }
  std::vector<std::string> cell_names(cells.size());
  for (size_t i = 0; i < cells.size(); ++i)
    cell_names[i] = s.grid.name(cells[i].first, cells[i].second);
  // order lists name indexes in sorted order and rank is its inverse: for the names c, a, b, order
  // is 1, 2, 0 and rank is 2, 0, 1. Names left out through used keep a rank of 0 that means
  // nothing and must not be looked up.
  auto ranks = [](const std::vector<std::string>& names, const std::vector<char>* used) {
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < names.size(); ++i)
      if (!used || (*used)[i]) order.push_back(i);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return names[a] < names[b]; });
    std::vector<uint32_t> rank(names.size(), 0);
    for (uint32_t i = 0; i < order.size(); ++i) rank[order[i]] = i;
    return std::pair{order, rank};
  };
  auto [cell_order, cell_rank] = ranks(cell_names, nullptr);
  auto [sp_order, sp_rank] = ranks(species, &sp_used);
  struct Row {
    uint32_t cell, sp, per;  // ranks of cell and species, period number
    bool operator<(const Row& o) const {
      return std::tie(cell, sp, per) < std::tie(o.cell, o.sp, o.per);
    }
  };
  // Rows hold ranks, so sorting compares integers and still yields the byte order of the names.
  std::vector<Row> rows;
  rows.reserve(tally.combos.size());
  for (const Combo& k : tally.combos)
    rows.push_back({cell_rank[cell_no[pack(k.ix, k.iy)]], sp_rank[k.sp], k.per});
  tally.combos = {};
  std::sort(rows.begin(), rows.end());

  r.cells = int64_t(cells.size());
  r.species = int64_t(sp_order.size());
  r.rows = int64_t(rows.size());
  for (auto& p : s.periods) r.periods.push_back(p.label);
  r.period_records = tally.per_records;
  r.period_rows.assign(s.periods.size(), 0);
  for (const Row& w : rows) ++r.period_rows[w.per];

  // Written into the staging folder, then put in place.
  tk::checkpoint("prepare-write");
  const fs::path tmp = staged.dir();
  {
    NewFile occ(tmp / "occurrences.csv");
    occ.out.put("sample,species,period\n");
    for (const Row& w : rows) {
      // w.cell is a rank; cell_order leads back to the cell's number and so to its name. Species
      // work the same way below.
      occ.name(cell_names[cell_order[w.cell]]).out.put(',');
      occ.name(species[sp_order[w.sp]]).out.put(',');
      occ.out.put(s.periods[w.per].label);
      occ.out.endl();
    }
    occ.out.close();
    NewFile loc(tmp / "locations.csv");
    loc.out.put("sample,x,y\n");
    // Uses the same order as the rows above, so the samples appear in the same sequence in both
    // files.
    for (uint32_t i : cell_order) {
      loc.name(cell_names[i]);
      loc.out.put("," + coord(s.grid.centre(cells[i].first)) + "," +
                  coord(s.grid.centre(cells[i].second)) + "\n");
    }
    loc.out.close();

    nlohmann::ordered_json j;
    std::error_code ec;
    // A file's size; what was read of a pipe.
    auto size = fs::is_regular_file(tk::path_utf8(o.records), ec) ? fs::file_size(tk::path_utf8(o.records), ec)
                                                                 : uintmax_t(*in.done);
    // If the file's size cannot be found, ec is set and 0 is recorded instead.
    j["records"] = {{"file", o.records}, {"table", file}, {"bytes", ec ? 0 : size}};
    nlohmann::ordered_json per = nlohmann::json::array();
    for (auto& p : s.periods)
      per.push_back({{"label", p.label}, {"first", p.first}, {"last", p.last}});
    // A null marks a column or limit that played no part in this run; max_uncertainty is null
    // whenever no uncertainty column was applied.
    j["settings"] = {
        {"cell", cell_size_label(s.grid.side)},
        {"cell_metres", s.grid.side},
        {"crs", s.crs},
        {"crs_name", s.crs_name},
        {"proj_version", proj_info().version},
        {"cell_names", s.grid.naming == Naming::eea  ? "European reference grid"
                       : s.grid.naming == Naming::os ? "Ordnance Survey grid references"
                                                     : "E<x>N<y>, south-west corner in metres"},
        {"periods", per},
        {"max_uncertainty", c.unc >= 0 ? nlohmann::ordered_json(s.max_unc) : nullptr},
        {"columns",
         {{"species", o.species_col},
          {"latitude", c.lat >= 0 ? nlohmann::ordered_json(o.lat_col) : nullptr},
          {"longitude", c.lon >= 0 ? nlohmann::ordered_json(o.lon_col) : nullptr},
          {"gridref", c.gridref >= 0 ? nlohmann::ordered_json(o.gridref_col) : nullptr},
          {"year", c.year >= 0 ? nlohmann::ordered_json(o.year_col) : nullptr},
          {"eventDate", c.date >= 0},
          {"occurrenceStatus", c.status >= 0},
          {"coordinateUncertaintyInMeters", c.unc >= 0}}}};
    nlohmann::ordered_json dj;
    // Causes with a count of zero are written too, so the set of keys is the same in each
    // prepare.json.
    for (int d = 0; d < kDrops; ++d) {
      nlohmann::ordered_json e = {{"count", r.dropped[d]}, {"first", nlohmann::json::array()}};
      for (size_t i = 0; i < r.first[d].size(); ++i)
        e["first"].push_back({{"at", r.first[d][i]}, {"what", r.why[d][i]}});
      dj[kDropKey[d]] = e;
    }
    nlohmann::ordered_json pj = nlohmann::json::array();
    for (size_t p = 0; p < s.periods.size(); ++p)
      pj.push_back(
          {{"period", r.periods[p]}, {"records", r.period_records[p]}, {"rows", r.period_rows[p]}});
    j["counts"] = {{"read", r.read},       {"kept", r.kept}, {"dropped", dj}, {"cells", r.cells},
                   {"species", r.species}, {"rows", r.rows}, {"periods", pj}};
    NewFile js(tmp / "prepare.json");
    // A note may hold invalid UTF-8, as quoted() can cut inside a multi-byte character. The
    // replace handler substitutes such bytes, where the default one would throw.
    js.out.put(j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
    js.out.close();
    tk::checkpoint("prepare-commit");
    // Reached only once the three files are written and closed; an exception on the way skips the
    // commit.
    staged.commit();
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!o.quiet && con.info) {
    std::ostringstream text;
    print_summary(text, r, file, s, dir, secs);
    std::string line;
    // Hands the summary over line by line, without line ends, since the console callback adds its
    // own.
    for (std::istringstream lines(text.str()); std::getline(lines, line);) con.info(line);
  }
  return r;
}

}  // namespace tf
