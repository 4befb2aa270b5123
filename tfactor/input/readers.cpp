/*
 * Inputs become rows, their names become numbers through Pools, and the records are collected in
 * one Data. readall() drives this: for a role it takes the frame when one is set, else the named
 * file, whose raw bytes also pass through a Digest, and hands the rows or text to that role's
 * reader. The readers share the sample and species pools, so a number means the same name in each
 * record list. Numbers follow the reading order: occurrences, locations, training, weights.
 * Malformed values end the reading with a DataError, while missing ones in the first three are
 * counted and passed over.
 */
#include "tfactor/input/readers.h"

#include <gcrypt.h>

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "tfactor/input/text.h"
#include "tfactor/pipeline/console.h"
#include "toolkit/platform.h"
#include "toolkit/progress.h"
#include "toolkit/prompts.h"
#include "toolkit/records.h"
#include "toolkit/tokenise.h"

namespace tf {

namespace {
// Serves only to place names in slots. Numbers come from the order of arrival, so the library's
// choice of hash never shows in the results.
uint64_t namehash(std::string_view s) { return std::hash<std::string_view>()(s); }
}  // namespace

// Linear probing from the low bits of the hash. The caller must make sure that the table has slots
// and that one is free: the mask is meaningless for an empty table, and a full one would never end
// the search for an absent name.
size_t Pool::slot(std::string_view s, uint64_t h) const {
  const size_t mask = slots_.size() - 1;
  const uint64_t top = h & ~uint64_t(0xffffffff);
  for (size_t at = size_t(h) & mask;; at = (at + 1) & mask) {
    const uint64_t v = slots_[at];
    // The high hash bits are compared first; the text decides only when they agree, so two names
    // with equal bits still stay apart.
    if (v == 0 || ((v & ~uint64_t(0xffffffff)) == top && names_[uint32_t(v) - 1] == s)) return at;
  }
}

uint32_t Pool::add(std::string_view s) {
  // Growth comes before the lookup, so slot() always has a free slot to stop at. With 16 slots, 8
  // names fit (2 * 8 = 16); the next add computes 18 and doubles the table to 32.
  if (2 * (names_.size() + 1) > slots_.size()) {
    // Twice the slots (16 at first), every name put again.
    std::vector<uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : 2 * old.size(), 0);
    // An entry moves unchanged, since its number and high hash bits don't depend on the table
    // size; only its position does.
    for (uint64_t v : old)
      if (v != 0) slots_[slot(names_[uint32_t(v) - 1], namehash(names_[uint32_t(v) - 1]))] = v;
  }
  const uint64_t h = namehash(s);
  const size_t at = slot(s, h);
  if (slots_[at] != 0) return uint32_t(slots_[at]) - 1;
  const uint32_t k = uint32_t(names_.size());
  names_.emplace_back(s);
  // The number is stored plus one to keep 0 for empty slots. Name number 4 with hash
  // 0x123456780000000b is stored as 0x1234567800000005, at slot 11 of 16 if that is free.
  slots_[at] = (h & ~uint64_t(0xffffffff)) | (uint64_t(k) + 1);
  return k;
}

int64_t Pool::find(std::string_view s) const {
  // A pool without names has no slots at all, and slot() must not be called on it.
  if (slots_.empty()) return -1;
  const uint64_t v = slots_[slot(s, namehash(s))];
  return v == 0 ? -1 : int64_t(uint32_t(v) - 1);
}

namespace {

// The size and SHA-256 of an input, fed with its bytes as they are read.
class Digest {
 public:
  Digest() {
    if (gcry_md_open(&h_, GCRY_MD_SHA256, 0) != 0) throw std::runtime_error("cannot hash");
  }
  ~Digest() { gcry_md_close(h_); }
  // The handle is closed by one owner, and the function from feed() holds this object's address,
  // so a copy would break both.
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;
  Seen feed() {
    return [this](const char* p, size_t n) { gcry_md_write(h_, p, n), bytes_ += int64_t(n); };
  }
  // To be called once the input has been read to its end: reading the digest finalises it, and
  // bytes fed later would not be counted in the hash.
  Data::Input done() {
    const unsigned char* d = gcry_md_read(h_, GCRY_MD_SHA256);
    static const char hex[] = "0123456789abcdef";
    Data::Input in;
    in.bytes = bytes_;
    // Two hex digits per byte, high half first: byte 0xa7 gives "a7", and the 32 bytes give 64
    // characters.
    for (int k = 0; k < 32; ++k) in.sha256 += hex[d[k] >> 4], in.sha256 += hex[d[k] & 15];
    return in;
  }

 private:
  gcry_md_hd_t h_ = nullptr;
  int64_t bytes_ = 0;
};

// A table from a file, or from a file's text read whole.
class FileRows : public Rows {
 public:
  // Passes its arguments on to whichever Table constructor fits, so one class serves both a path
  // and a text in memory.
  template <class... A>
  explicit FileRows(A&&... a) : t_(std::forward<A>(a)...) {}
  const std::string& name() const override { return t_.name(); }
  int column(const std::string& c) const override { return t_.column(c); }
  int find(const std::string& c) const override { return t_.find(c); }
  bool next() override { return t_.next(); }
  std::string_view field(int k) const override { return t_.field(k); }
  int64_t line() const override { return t_.line(); }
  const std::vector<std::string>& header() const override { return t_.header(); }
  char delimiter() const override { return t_.delimiter(); }

 private:
  Table t_;
};

// A frame seen through the Rows interface. It keeps a reference, so the Frame must outlive it, as
// must the views that field() returns.
class FrameRows : public Rows {
 public:
  explicit FrameRows(const Frame& f) : f_(f) {
    // The longest column sets the number of rows; field() gives an empty text where a shorter
    // column has run out.
    for (const auto& c : f.cells) rows_ = std::max(rows_, int64_t(c.size()));
  }
  const std::string& name() const override { return f_.name; }
  int find(const std::string& c) const override { return find_column(f_.columns, c, f_.name, 0); }
  int column(const std::string& c) const override {
    int k = find(c);
    if (k >= 0) return k;
    std::string found;
    for (const auto& x : f_.columns) found += (found.empty() ? "" : ", ") + x;
    throw DataError(f_.name, 0, "no column \"" + c + "\" (columns found: " + found + ")");
  }
  // The row starts at -1, so next() has to be called before the first field(), as with a file.
  bool next() override { return ++row_ < rows_; }
  std::string_view field(int k) const override {
    const auto& c = f_.cells[size_t(k)];
    return size_t(row_) < c.size() ? std::string_view(c[size_t(row_)]) : std::string_view();
  }
  // Rows are numbered from 1, as R numbers them.
  int64_t line() const override { return row_ + 1; }
  const std::vector<std::string>& header() const override { return f_.columns; }
  char delimiter() const override { return ','; }

 private:
  const Frame& f_;
  int64_t rows_ = 0, row_ = -1;
};

// The column of a role, with a note when it was found by a trimmed or case-blind name.
int column(const Rows& r, const std::string& col, Data& d) {
  // A missing column throws here, so the index is valid for the header below.
  int k = r.column(col);
  const std::string& h = r.header()[size_t(k)];
  if (h != col)
    d.notes.push_back(r.name() + ": column \"" + h + "\" taken for \"" + col + "\"");
  return k;
}

// Counts a row dropped for a missing value in column col.
void drop(Data& d, const Rows& r, const std::string& col) {
  // Counts are kept per file and column, with line numbers for the first five rows only; the count
  // goes on past them.
  Data::Missing* m = nullptr;
  for (auto& x : d.missing)
    if (x.file == r.name() && x.column == col) m = &x;
  // The pointer is taken after the push, which may move the vector's elements.
  if (!m) d.missing.push_back({r.name(), col, 0, {}}), m = &d.missing.back();
  if (m->lines.size() < 5) m->lines.push_back(r.line());
  ++m->count;
}

// A name field: trimmed and in normal form C (buf holds it when it had to change); nullopt
// for a missing value. A zero-width format character in it is an error at its line.
std::optional<std::string_view> namefield(const Rows& r, int k, const std::string& col,
                                          std::string& buf) {
  std::string_view s = trim(r.field(k));
  if (missing(s)) return std::nullopt;
  // ASCII is already in normal form and can't hold the characters looked for below. The view then
  // points into the current row and lasts only until the next call of next().
  if (ascii(s)) return s;
  // Rows of a file had this check in Table::next(); cells of a frame get it here, before the text
  // is normalised.
  if (auto at = bad_utf8(s)) throw DataError(r.name(), r.line(), not_utf8(s, *at));
  if (std::string m = invisible(s, col); !m.empty()) throw DataError(r.name(), r.line(), m);
  buf = nfc(s);
  return std::string_view(buf);
}

// A coordinate: a finite decimal number; nullopt for a missing value. In a semicolon file a
// number with one comma and no point has a decimal comma.
std::optional<float> coord(const Rows& r, int k, const std::string& col) {
  std::string_view s = trim(r.field(k));
  if (missing(s)) return std::nullopt;
  std::string fixed;
  size_t comma = s.find(',');
  if (comma != std::string_view::npos) {
    // In a semicolon file "3,5" is read as 3.5, while "1,234.5" and "1,2,3" are refused. A frame
    // reports ',' as its delimiter, so a comma in its numbers is refused too.
    bool one = s.find(',', comma + 1) == std::string_view::npos &&
               s.find('.') == std::string_view::npos;
    if (!one || r.delimiter() != ';')
      throw DataError(r.name(), r.line(),
                      "column \"" + col + "\": not a number: \"" + escaped(s) +
                          "\" (a decimal comma? write decimals with a point, or save the file "
                          "with semicolons between fields)");
    fixed = std::string(s);
    fixed[comma] = '.';
    s = fixed;
  }
  float v = 0;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  // The parser follows std::from_chars, which takes no leading plus sign.
  if (!s.empty() && *b == '+') ++b;
  auto res = tk::fromchars(b, e, v);
  // The whole text must be used up, so "12m" is refused, and so are infinities and NaN.
  if (s.empty() || res.ec != std::errc() || res.ptr != e || !std::isfinite(v))
    throw DataError(r.name(), r.line(),
                    "column \"" + col + "\": not a number: \"" + escaped(s) + "\"");
  return v;
}

using Cols = std::vector<std::pair<std::string, std::string>>;  // role -> column name
// The column named for a role.
const std::string& role(const Cols& c, const char* name) {
  for (const auto& x : c)
    if (x.first == name) return x.second;
  // Role names are fixed in the calling code, so getting here is a programming error, not a bad
  // input.
  throw std::logic_error("no role");
}

// The end of a file: a file that gave nothing is an error naming its counts.
void usable(const Rows& r, int64_t rows, int64_t kept, const Data& d) {
  // With rows read but none kept, the readers have passed each row to drop(), so the reasons can
  // be listed: "3 rows: 2 with a missing sample, 1 with a missing species".
  if (kept > 0) return;
  if (rows == 0) throw DataError(r.name(), 0, "no usable rows (a header and no rows)");
  std::string why;
  for (const auto& m : d.missing)
    if (m.file == r.name())
      why += (why.empty() ? "" : ", ") + std::to_string(m.count) + " with a missing " + m.column;
  throw DataError(r.name(), 0,
                  "no usable rows (" + std::to_string(rows) + " rows: " + why + ")");
}

void readocc(Rows& r, const Options& o, Data& d) {
  Cols c = columns_of(o.occurrences_cols,
                      {{"sample", o.sample_col}, {"species", o.species_col}, {"period", o.period_col}},
                      "--occurrences-cols");
  int cs = column(r, role(c, "sample"), d), csp = column(r, role(c, "species"), d),
      cp = column(r, role(c, "period"), d);
  // One buffer per field, because the three views are in use at the same time and each may point
  // into its buffer.
  std::string b1, b2, b3;
  int64_t rows = 0, kept = 0;
  while (r.next()) {
    ++rows;
    auto s = namefield(r, cs, "sample", b1), sp = namefield(r, csp, "species", b2),
         p = namefield(r, cp, "period", b3);
    if (!s || !sp || !p) {
      // A row is counted once, under its first missing column: one lacking both species and period
      // counts for species. Its names never enter the pools.
      drop(d, r, !s ? "sample" : !sp ? "species" : "period");
      continue;
    }
    ++kept;
    d.occ.push_back({d.samples.add(*s), d.species.add(*sp), d.periods.add(*p)});
    // True once in every 65,536 kept records, which keeps the cost of reporting low.
    if ((d.occ.size() & 0xffff) == 0) tk::tick(int64_t(d.occ.size()), 0);
  }
  usable(r, rows, kept, d);
}

void readloc(Rows& r, const Options& o, Data& d) {
  Cols c = columns_of(o.locations_cols, {{"sample", o.sample_col}, {"x", o.x_col}, {"y", o.y_col}},
                      "--locations-cols");
  int cs = column(r, role(c, "sample"), d), cx = column(r, role(c, "x"), d),
      cy = column(r, role(c, "y"), d);
  d.locations_given = true;
  d.locname = r.name();
  std::string b1;
  int64_t rows = 0, kept = 0;
  while (r.next()) {
    ++rows;
    auto name = namefield(r, cs, "sample", b1);
    if (!name) {
      drop(d, r, "sample");
      continue;
    }
    // A row with a name counts as kept even when a coordinate is missing, so a file with names but
    // no coordinates at all passes usable().
    ++kept;
    uint32_t s = d.samples.add(*name);
    auto ox = coord(r, cx, role(c, "x")), oy = coord(r, cy, role(c, "y"));
    // The sample's number may lie far past the end, as the occurrences have already filled the
    // pool; the gap is filled with entries whose line is 0.
    if (d.loc.size() <= s) d.loc.resize(s + 1);
    if (!ox || !oy) {
      // The sample's entry is left untouched, so another row, earlier or later, can still give it
      // a location.
      if (d.nocoord.lines.size() < 5) d.nocoord.lines.push_back(r.line());
      ++d.nocoord.count;
      continue;
    }
    float x = *ox, y = *oy;
    Data::Loc& l = d.loc[s];
    // A repeated sample is accepted when it agrees with its first location. The numbers are
    // compared, not the texts, so "1.50" and "1.5" agree.
    if (l.line > 0) {
      if (l.x != x || l.y != y)
        throw DataError(r.name(), r.line(),
                        "sample \"" + escaped(d.samples.at(s)) + "\" has other coordinates on line " +
                            std::to_string(l.line) + " (" + l.xt + ", " + l.yt + " and " +
                            std::string(trim(r.field(cx))) + ", " +
                            std::string(trim(r.field(cy))) + ")");
      continue;
    }
    l.x = x, l.y = y, l.line = r.line();
    l.xt = std::string(trim(r.field(cx))), l.yt = std::string(trim(r.field(cy)));
  }
  usable(r, rows, kept, d);
}

void readtrain(Rows& r, const Options& o, Data& d) {
  Cols c = columns_of(o.training_cols, {{"sample", o.sample_col}, {"species", o.species_col}},
                      "--training-cols");
  int cs = column(r, role(c, "sample"), d), csp = column(r, role(c, "species"), d);
  d.training_given = true;
  std::string b1, b2;
  int64_t rows = 0, kept = 0;
  while (r.next()) {
    ++rows;
    auto s = namefield(r, cs, "sample", b1), sp = namefield(r, csp, "species", b2);
    if (!s || !sp) {
      drop(d, r, !s ? "sample" : "species");
      continue;
    }
    ++kept;
    // Uses the same pools as the occurrences, so names met there keep their numbers here. Repeated
    // pairs are kept as they come.
    d.train.push_back({d.samples.add(*s), d.species.add(*sp)});
    if ((d.train.size() & 0xffff) == 0) tk::tick(int64_t(d.train.size()), 0);
  }
  usable(r, rows, kept, d);
}

// A weight file: weights.csv of a results folder (sample, neighbour, weight), or the native
// weight file, read by its first three words as the trend program reads it.
void readwts(const std::string& path, const std::string& text, const Frame* fr, Encoding enc,
            Data& d) {
  d.weights_given = true;
  std::unique_ptr<Rows> r;
  if (fr) {
    r = framerows(*fr);
  } else {
    r = std::make_unique<FileRows>(path, std::string_view(text), enc);
  }
  // find() rather than column(), because in a file the absence of these names is no error but the
  // sign of the native format. A frame is always a table, and column() then reports what it lacks.
  if (fr || (r->find("neighbour") >= 0 && r->find("weight") >= 0)) {
    int cs = r->column("sample"), cn = r->column("neighbour"), cw = r->column("weight");
    std::string b1, b2;
    while (r->next()) {
      auto ns = namefield(*r, cs, "sample", b1), nn = namefield(*r, cn, "neighbour", b2);
      // Stricter than the other tables: a weight row without both names ends the reading instead
      // of being counted and dropped.
      if (!ns || !nn) throw DataError(r->name(), r->line(), "empty sample name");
      uint32_t s = d.samples.add(*ns);
      uint32_t n = d.samples.add(*nn);
      std::string_view w = trim(r->field(cw));
      float v;
      // Parsed only to check it. The text itself is stored, so no digits are lost on the way to
      // the trend engine.
      auto res = tk::fromchars(w.data(), w.data() + w.size(), v);
      if (w.empty() || res.ec != std::errc() || res.ptr != w.data() + w.size())
        throw DataError(r->name(), r->line(), "weight is not a number: \"" + std::string(w) + "\"");
      d.wts.push_back({s, n, std::string(w)});
    }
    return;
  }
  r.reset();
  // The native file, word by word.
  tk::In mem{std::string_view(text)};
  tk::Word a, b, c;
  int64_t line = 0;
  for (;;) {
    tk::Got g = tk::getd(mem, a, b, c);
    if (g == tk::Got::end) break;
    // Counted before the tests below, so lines that are passed over still count in the line
    // numbers of messages.
    ++line;
    if (g == tk::Got::none) continue;
    std::string_view sa = trim(a.view()), sb = trim(b.view()), sc = trim(c.view());
    if (line == 1 && sa == "Unrecogniz") continue;  // the weights program's message line
    for (std::string_view w : {sa, sb})
      if (auto at = bad_utf8(w)) throw DataError(path, line, not_utf8(w, *at));
    uint32_t s = d.samples.add(sa), n = d.samples.add(sb);
    d.wts.push_back({s, n, std::string(sc)});
  }
}

// The exclusion list: one species name per line; blank lines are passed over.
void readexcl(const std::string& path, const std::string& raw, Encoding enc, Data& d) {
  d.exclude_given = true;
  const std::string text = decoded_text(raw, enc, path);
  // Finds repeats only; the list itself keeps the order of the file.
  Pool seen;
  size_t b = 0;
  for (int64_t line = 1; b < text.size(); ++line) {
    size_t e = text.find('\n', b);
    if (e == std::string::npos) e = text.size();
    std::string_view l(text.data() + b, e - b);
    // Steps over the line feed. For a last line without one this goes past the end of the text,
    // which ends the loop.
    b = e + 1;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (line == 1 && l.substr(0, 3) == "\xEF\xBB\xBF") l.remove_prefix(3);
    if (auto at = bad_utf8(l)) throw DataError(path, line, not_utf8(l, *at));
    // The same trimming and normal form that namefield() gives species names, so that the two can
    // be compared as plain text.
    std::string s = nfc(trim(l));
    if (s.empty()) continue;
    if (seen.find(s) >= 0) continue;
    seen.add(s);
    d.excl.push_back(s);
  }
}

}  // namespace

std::unique_ptr<Rows> openrows(const std::string& path, Encoding enc, Seen seen) {
  return std::make_unique<FileRows>(path, enc, std::move(seen));
}

// Starts from the defaults and replaces the roles named in the list, a later item winning over an
// earlier one. With the defaults sample and x, the list "x=lon" changes x alone.
Cols columns_of(const std::string& list, const Cols& defaults, const std::string& flag) {
  Cols c = defaults;
  size_t b = 0;
  while (b < list.size()) {
    size_t e = list.find(',', b);
    if (e == std::string::npos) e = list.size();
    std::string_view item = trim(std::string_view(list).substr(b, e - b));
    b = e + 1;
    // Lets a trailing or doubled comma pass.
    if (item.empty()) continue;
    // The first equals sign splits the item, so "x=a=b" names the column "a=b". A comma can't be
    // part of a column name here.
    size_t eq = item.find('=');
    std::string r(trim(item.substr(0, eq)));
    std::string roles;
    bool found = false;
    // Runs through all roles even after a match, since it also gathers their names for the error
    // message.
    for (auto& x : c) {
      roles += (roles.empty() ? "" : ", ") + x.first;
      if (x.first == r && eq != std::string_view::npos) {
        x.second = std::string(trim(item.substr(eq + 1)));
        // An empty name, as in "x=", is refused like an unknown role.
        found = !x.second.empty();
      }
    }
    if (!found)
      throw UsageError(flag + " takes ROLE=COLUMN items (roles: " + roles + "), not \"" +
                       std::string(item) + "\"");
  }
  return c;
}
std::unique_ptr<Rows> framerows(const Frame& f) { return std::make_unique<FrameRows>(f); }

void readall(const Options& o, const Frames& fr, Data& d) {
  const Encoding enc = encoding_of(o);
  // Each file is read once, its size and hash taken on the way (of its bytes as they are,
  // before any decoding).
  auto table = [&](const Frame* f, const std::string& path, const char* role, auto read) {
    // A frame wins over a path, and leaves no entry in inputs because there are no file bytes to
    // hash.
    if (f) return read(*framerows(*f));
    if (path.empty()) return;
    Digest h;
    read(*openrows(path, enc, h.feed()));
    // Only after the reader has run to the end of the file, when the digest has seen all its
    // bytes. A reader that throws leaves no entry.
    d.inputs[role] = h.done();
  };
  table(fr.occurrences, o.occurrences, "occurrences", [&](Rows& r) { readocc(r, o, d); });
  table(fr.locations, o.locations, "locations", [&](Rows& r) { readloc(r, o, d); });
  table(fr.training, o.training, "training", [&](Rows& r) { readtrain(r, o, d); });
  if (fr.weights) {
    readwts("", "", fr.weights, enc, d);
  } else if (!o.weights.empty()) {
    Digest h;
    // The text is needed whole because readwts() may go through it twice, first as a table and
    // then word by word.
    readwts(o.weights, read_whole(o.weights, h.feed()), nullptr, enc, d);
    d.inputs["weights"] = h.done();
  }
  if (fr.exclude) {
    d.exclude_given = true;
    Pool seen;
    for (const std::string& x : *fr.exclude) {
      // Treated as readexcl() treats a line: trimmed, normalised, blanks and repeats passed over.
      std::string s = nfc(trim(x));
      if (s.empty() || seen.find(s) >= 0) continue;
      seen.add(s);
      d.excl.emplace_back(s);
    }
  } else if (!o.exclude.empty()) {
    Digest h;
    readexcl(o.exclude, read_whole(o.exclude, h.feed()), enc, d);
    d.inputs["exclude"] = h.done();
  }
  d.loc.resize(d.samples.size());
}

}  // namespace tf
