/*
 * Reads the input tables into one Data, turning sample, species and period names into small
 * numbers as they first appear. Rows from a file and rows from a data frame in memory go through
 * one Rows interface, so one reader serves both sources. Each reader looks up its columns, then
 * calls next() before taking the fields of a row, and bad input ends in a DataError that names the
 * source. The readers share the pools in Data, so their order in readall decides which numbers
 * names get, and the locations are sized to the sample pool only once all of them are done.
 */
#include "tfactor/input/readers.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <fstream>

#include "toolkit/platform.h"
#include "toolkit/progress.h"
#include "toolkit/prompts.h"
#include "toolkit/records.h"
#include "toolkit/tokenise.h"

namespace tf {

// The number of a name is the pool's size before it goes in: the first name gets 0, the next new
// one 1, and a repeated name gets its old number back. Numbers can therefore serve as indices into
// arrays.
uint32_t Pool::add(std::string_view s) {
  auto it = ids_.find(s);
  if (it != ids_.end()) return it->second;
  uint32_t k = uint32_t(names_.size());
  names_.emplace_back(s);
  ids_.emplace(names_.back(), k);
  return k;
}

// Looks a name up without adding it. The signed 64-bit result holds any 32-bit number as well as
// -1 for an unknown name.
int64_t Pool::find(std::string_view s) const {
  auto it = ids_.find(s);
  return it == ids_.end() ? -1 : int64_t(it->second);
}

namespace {

class FileRows : public Rows {
 public:
  explicit FileRows(const std::string& path) : t_(path) {}
  const std::string& name() const override { return t_.name(); }
  int column(const std::string& c) const override { return t_.column(c); }
  int find(const std::string& c) const override { return t_.find(c); }
  bool next() override { return t_.next(); }
  std::string_view field(int k) const override { return t_.field(k); }
  int64_t line() const override { return t_.line(); }

 private:
  Table t_;
};

// Keeps a reference to the frame and hands out views into its cells, so the frame must outlive
// both this object and the fields taken from it.
class FrameRows : public Rows {
 public:
  explicit FrameRows(const Frame& f) : f_(f) {
    // The longest column sets the number of rows; field() gives an empty view where a shorter
    // column has run out.
    for (const auto& c : f.cells) rows_ = std::max(rows_, int64_t(c.size()));
  }
  const std::string& name() const override { return f_.name; }
  int find(const std::string& c) const override {
    for (size_t k = 0; k < f_.columns.size(); ++k)
      if (f_.columns[k] == c) return int(k);
    return -1;
  }
  int column(const std::string& c) const override {
    // Unlike find, a missing column is an error here, and the message lists the columns there are.
    int k = find(c);
    if (k >= 0) return k;
    std::string found;
    for (const auto& x : f_.columns) found += (found.empty() ? "" : ", ") + x;
    throw DataError(f_.name, 0, "no column \"" + c + "\" (columns found: " + found + ")");
  }
  bool next() override { return ++row_ < rows_; }
  std::string_view field(int k) const override {
    const auto& c = f_.cells[size_t(k)];
    return size_t(row_) < c.size() ? std::string_view(c[size_t(row_)]) : std::string_view();
  }
  // Rows are numbered from 1, as R numbers them.
  int64_t line() const override { return row_ + 1; }

 private:
  const Frame& f_;
  // row_ starts before the first row, so next() must come first; with columns of 3 cells it
  // returns true for rows 0, 1 and 2, then false.
  int64_t rows_ = 0, row_ = -1;
};

// A name field: trimmed, and not empty.
std::string_view namefield(const Rows& r, int k, const std::string& col) {
  std::string_view s = trim(r.field(k));
  if (s.empty()) throw DataError(r.name(), r.line(), "empty " + col + " name");
  return s;
}

// A coordinate: a finite decimal number.
float coord(const Rows& r, int k, const std::string& col) {
  std::string_view s = trim(r.field(k));
  float v = 0;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  // The number parser takes no leading plus, so it is stepped over; the test for empty comes first
  // because an empty view has no character to look at.
  if (!s.empty() && *b == '+') ++b;
  auto res = tk::fromchars(b, e, v);
  // The whole field must be used up, so "12.5m" is refused although it begins with a number. The
  // last test refuses an infinity or a not-a-number that did parse.
  if (s.empty() || res.ec != std::errc() || res.ptr != e || !std::isfinite(v))
    throw DataError(r.name(), r.line(),
                    "column \"" + col + "\": not a number: \"" + std::string(s) + "\"");
  return v;
}

void readocc(Rows& r, const Options& o, Data& d) {
  int cs = r.column(o.sample_col), csp = r.column(o.species_col), cp = r.column(o.period_col);
  while (r.next()) {
    uint32_t s = d.samples.add(namefield(r, cs, "sample"));
    uint32_t sp = d.species.add(namefield(r, csp, "species"));
    uint32_t p = d.periods.add(namefield(r, cp, "period"));
    d.occ.push_back({s, sp, p});
    // Reports progress once per 65536 records; the total is passed as 0 because it is not known
    // while reading.
    if ((d.occ.size() & 0xffff) == 0) tk::tick(int64_t(d.occ.size()), 0);
  }
}

void readloc(Rows& r, const Options& o, Data& d) {
  int cs = r.column(o.sample_col), cx = r.column(o.x_col), cy = r.column(o.y_col);
  d.locations_given = true;
  d.locname = r.name();
  while (r.next()) {
    uint32_t s = d.samples.add(namefield(r, cs, "sample"));
    float x = coord(r, cx, o.x_col), y = coord(r, cy, o.y_col);
    // Locations are indexed by sample number, and the pool may already hold samples from the
    // occurrences. Sample 7 arriving when there are 3 entries grows the list to 8, leaving 3 to 6
    // without a place. The reference below is taken after this, since growing can move the
    // entries.
    if (d.loc.size() <= s) d.loc.resize(s + 1);
    Data::Loc& l = d.loc[s];
    // A line above 0 marks a sample that already has its place. A repeat with equal coordinates is
    // passed over; the comparison is of the parsed values, so "1.0" and "1.00" agree.
    if (l.line > 0) {
      if (l.x != x || l.y != y)
        throw DataError(r.name(), r.line(),
                        "sample \"" + d.samples.at(s) + "\" has other coordinates on line " +
                            std::to_string(l.line) + " (" + l.xt + ", " + l.yt + " and " +
                            std::string(trim(r.field(cx))) + ", " +
                            std::string(trim(r.field(cy))) + ")");
      continue;
    }
    l.x = x, l.y = y, l.line = r.line();
    // The coordinates are also kept as text, so that the message above can quote them as they were
    // written.
    l.xt = std::string(trim(r.field(cx))), l.yt = std::string(trim(r.field(cy)));
  }
}

void readtrain(Rows& r, const Options& o, Data& d) {
  int cs = r.column(o.sample_col), csp = r.column(o.species_col);
  d.training_given = true;
  while (r.next()) {
    uint32_t s = d.samples.add(namefield(r, cs, "sample"));
    uint32_t sp = d.species.add(namefield(r, csp, "species"));
    d.train.push_back({s, sp});
    if ((d.train.size() & 0xffff) == 0) tk::tick(int64_t(d.train.size()), 0);
  }
}

// A weight file: weights.csv of a results folder (sample, neighbour, weight), or the native
// weight file, read by its first three words as the trend program reads it.
void readwts(const std::string& path, const Frame* fr, Data& d) {
  d.weights_given = true;
  std::unique_ptr<Rows> r;
  if (fr) {
    r = framerows(*fr);
  } else {
    r = openrows(path);
  }
  // A frame must have the three columns, and column() throws if one is missing. A file without
  // neighbour or weight in its header is taken for the native form instead.
  if (fr || (r->find("neighbour") >= 0 && r->find("weight") >= 0)) {
    int cs = r->column("sample"), cn = r->column("neighbour"), cw = r->column("weight");
    while (r->next()) {
      uint32_t s = d.samples.add(namefield(*r, cs, "sample"));
      uint32_t n = d.samples.add(namefield(*r, cn, "neighbour"));
      std::string_view w = trim(r->field(cw));
      float v;
      // The value is parsed only to check it; what is stored is the text of the weight.
      auto res = tk::fromchars(w.data(), w.data() + w.size(), v);
      if (w.empty() || res.ec != std::errc() || res.ptr != w.data() + w.size())
        throw DataError(r->name(), r->line(), "weight is not a number: \"" + std::string(w) + "\"");
      d.wts.push_back({s, n, std::string(w)});
    }
    return;
  }
  r.reset();
  // The native file, word by word.
  tk::In mem;
  if (!tk::openin_utf8(path, mem)) throw DataError(path, 0, "cannot open");
  tk::Word a, b, c;
  int64_t line = 0;
  for (;;) {
    tk::Got g = tk::getd(mem, a, b, c);
    if (g == tk::Got::end) break;
    ++line;
    if (g == tk::Got::none) continue;
    std::string_view sa = trim(a.view()), sb = trim(b.view()), sc = trim(c.view());
    // Words hold ten characters, so the message's longer first word arrives cut to this. It is
    // skipped on the first line only; further down it would count as a sample name.
    if (line == 1 && sa == "Unrecogniz") continue;  // the weights program's message line
    uint32_t s = d.samples.add(sa), n = d.samples.add(sb);
    d.wts.push_back({s, n, std::string(sc)});
  }
}

// The exclusion list: one species name per line; blank lines are passed over.
void readexcl(const std::string& path, Data& d) {
  d.exclude_given = true;
  std::ifstream f(tk::path_utf8(path), std::ios::binary);
  if (!f) throw DataError(path, 0, "cannot open");
  std::string l;
  // A pool of its own finds the repeats, so excluded names do not enter the species pool and get
  // no species number.
  Pool seen;
  bool first = true;
  while (std::getline(f, l)) {
    // The file is opened in binary mode, so a carriage return before the line feed is still there.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    // A UTF-8 byte order mark would otherwise become part of the first name.
    if (first && l.compare(0, 3, "\xEF\xBB\xBF") == 0) l.erase(0, 3);
    first = false;
    std::string_view s = trim(l);
    if (s.empty()) continue;
    if (seen.find(s) >= 0) continue;
    seen.add(s);
    d.excl.emplace_back(s);
  }
}

}  // namespace

std::unique_ptr<Rows> openrows(const std::string& path) { return std::make_unique<FileRows>(path); }
std::unique_ptr<Rows> framerows(const Frame& f) { return std::make_unique<FrameRows>(f); }

// Occurrences are required and come first, so their samples get the lowest numbers. For each input
// a frame takes precedence over a path, and an optional input with neither is left out.
void readall(const Options& o, const Frames& fr, Data& d) {
  {
    auto r = fr.occurrences ? framerows(*fr.occurrences) : openrows(o.occurrences);
    readocc(*r, o, d);
  }
  if (fr.locations || !o.locations.empty()) {
    auto r = fr.locations ? framerows(*fr.locations) : openrows(o.locations);
    readloc(*r, o, d);
  }
  if (fr.training || !o.training.empty()) {
    auto r = fr.training ? framerows(*fr.training) : openrows(o.training);
    readtrain(*r, o, d);
  }
  if (fr.weights || !o.weights.empty()) readwts(o.weights, fr.weights, d);
  if (fr.exclude) {
    // Set even for an empty list, which keeps "no names excluded" apart from "no list given".
    d.exclude_given = true;
    Pool seen;
    for (const std::string& x : *fr.exclude) {
      std::string_view s = trim(x);
      if (s.empty() || seen.find(s) >= 0) continue;
      seen.add(s);
      d.excl.emplace_back(s);
    }
  } else if (!o.exclude.empty()) {
    readexcl(o.exclude, d);
  }
  // Training and weights can add samples after the locations were read, so the list is extended
  // here to give every sample number an entry, even when no locations were given.
  d.loc.resize(d.samples.size());
}

}  // namespace tf
