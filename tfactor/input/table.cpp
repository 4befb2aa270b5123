// Delimited tables on top of libcsv. The source is read in chunks and handed to the parser
// one physical line at a time, so the reader always knows the line it is on: a record
// starts on the line of its first byte, and a quoted line break moves on to the next line.
// libcsv runs in strict mode: a quote inside an unquoted field or after a closing quote is
// an error at its line, where the lenient mode would silently swallow the lines after it.
// Whole lines without a quote, the bulk of most files, are split here directly (split()).
#include "tfactor/input/table.h"

#include <csv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "tfactor/input/text.h"
#include "toolkit/platform.h"

namespace tf {

namespace {

std::string located(const std::string& file, int64_t line, const std::string& what) {
  if (file.empty()) return what;
  if (line == 0) return file + ": " + what;
  return file + ":" + std::to_string(line) + ": " + what;
}

constexpr size_t kChunk = size_t(1) << 20;  // bytes asked of the source at a time

[[noreturn]] void toolong(const std::string& file, int64_t line) {
  throw DataError(file, line, "the line is longer than " + bytes_text(max_line()) +
                                  " (--max-line raises the limit)");
}

// A file descriptor as a Source, closed with it; a stop signal ends a blocked read.
struct FdSource {
  int fd = -1;
  std::string path;
  Seen seen;
  ~FdSource() {
    if (fd >= 0) tk::closefd(fd);
  }
  size_t read(char* p, size_t n) {
    long got = tk::readfd(fd, p, n);
    if (got < 0) {
      if (tk::stopsignal()) throw tk::Interrupted();
      throw DataError(path, 0, "cannot read: " + tk::lasterror());
    }
    if (seen && got > 0) seen(p, size_t(got));
    return size_t(got);
  }
};

std::shared_ptr<FdSource> openfd(const std::string& path, Seen seen) {
  auto f = std::make_shared<FdSource>();
  errno = 0;
  f->fd = tk::open_utf8(path);
  if (f->fd < 0) {
    if (tk::stopsignal()) throw tk::Interrupted();
    std::error_code ec;
    if (std::filesystem::is_directory(tk::path_utf8(path), ec))
      throw DataError(path, 0, std::string("cannot read: ") + std::strerror(EISDIR));
    throw DataError(path, 0, "cannot open: " + tk::lasterror());
  }
  f->path = path, f->seen = std::move(seen);
  return f;
}

// libcsv's hooks: only a line feed ends a record, and only a carriage return counts as
// padding, so a CR LF line end drops its CR while blanks stay part of the field.
int is_term(unsigned char c) { return c == '\n'; }
int is_pad(unsigned char c) { return c == '\r'; }

std::string plural(size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

size_t& max_line() {
  static size_t limit = size_t(16) << 20;
  return limit;
}

std::string bytes_text(uint64_t n) {
  if (n >= (uint64_t(1) << 30) && n % (uint64_t(1) << 30) == 0) return std::to_string(n >> 30) + " GiB";
  if (n >= (uint64_t(1) << 20) && n % (uint64_t(1) << 20) == 0) return std::to_string(n >> 20) + " MiB";
  if (n >= 1024 && n % 1024 == 0) return std::to_string(n >> 10) + " KiB";
  return std::to_string(n) + " bytes";
}

std::string read_whole(const std::string& path, const Seen& seen) {
  auto f = openfd(path, seen);
  std::string s;
  int64_t line = 1;
  size_t linestart = 0;  // where the current line begins in s
  for (;;) {
    size_t at = s.size();
    s.resize(at + kChunk);
    size_t got = f->read(s.data() + at, kChunk);
    s.resize(at + got);
    for (const char* q; (q = static_cast<const char*>(std::memchr(s.data() + at, '\n', s.size() - at)));) {
      if (size_t(q - s.data()) - linestart > max_line()) toolong(path, line);
      ++line, at = linestart = size_t(q - s.data()) + 1;
    }
    if (s.size() - linestart > max_line()) toolong(path, line);
    if (got == 0) return s;
  }
}

DataError::DataError(std::string file_, int64_t line_, const std::string& what)
    : std::runtime_error(located(file_, line_, what)),
      file(std::move(file_)),
      line(line_),
      what_only(what) {}

struct Table::Impl {
  std::string name;
  Source src;
  std::string owned;          // the text of an in-memory table
  std::vector<char> buf;      // the current chunk
  size_t pos = 0, end = 0;    // unread bytes of the chunk: buf[pos, end)
  const char* nul = nullptr;  // first NUL byte of the chunk, if any
  bool eof = false;           // the source has ended
  bool closed = false;        // the parser has been finished
  csv_parser csv{};
  bool csv_live = false;  // csv needs csv_free
  char delim = ',';
  char sep = ',';  // the byte that separates fields ('\0' for one column)
  std::vector<std::string> header;
  int64_t header_line = 1;   // the line of the header
  std::string text;          // fields of the current record, back to back
  std::vector<size_t> ends;  // end of each field in text
  int64_t at = 1;            // the physical line of buf[pos]
  int64_t start = 0;         // the line on which the current record starts
  bool fresh = true;         // no byte of a record has been seen since the last record
  bool done = false;         // the parser completed a record
  // The first byte of 0x80 or above at or after pos in the chunk (nullptr: none), looked
  // for again once passed: a record of a line before it is ASCII and needs no UTF-8 check.
  const char* high = nullptr;
  bool ascii = false;        // the current record is known to be ASCII
  size_t recbytes = 0;       // bytes of the current record given to the parser
  size_t blk = 64 * 1024;    // libcsv's growth block

  ~Impl() {
    if (csv_live) csv_free(&csv);
  }

  static void on_field(void* s, size_t n, void* d) {
    auto* t = static_cast<Impl*>(d);
    if (n) t->text.append(static_cast<const char*>(s), n);
    t->ends.push_back(t->text.size());
  }
  static void on_record(int, void* d) { static_cast<Impl*>(d)->done = true; }

  // Appends what the source gives to buf[end...]; false at the end of the source.
  bool more() {
    if (eof) return false;
    size_t n = src(buf.data() + end, buf.size() - end);
    if (n == 0) {
      eof = true;
      return false;
    }
    end += n;
    return true;
  }

  // A new chunk once the current one is used up; false at the end of the source.
  bool refill() {
    pos = end = 0;
    if (!more()) return false;
    nul = static_cast<const char*>(std::memchr(buf.data(), 0, end));
    high = first_high(buf.data(), buf.data() + end);
    return true;
  }

  // Reads the header line into the chunk (growing it for a very long header), drops a
  // BOM and picks the delimiter: of tab, comma and semicolon outside quotes the most
  // frequent, a tie going to that order; none of them makes a one-column table, parsed
  // with the NUL byte as delimiter, which never reaches the parser.
  void sniff() {
    size_t i = 0;                 // next byte to look at
    bool quoted = false;          // inside a quoted field
    bool closing = false;         // a quote inside a quoted field: closing, or doubled
    bool field_start = true;      // i begins a field
    bool content = false;         // the header line has begun (empty lines before it pass)
    size_t count[3] = {0, 0, 0};  // tabs, commas, semicolons
    const char cand[3] = {'\t', ',', ';'};
    bool bom_checked = false;
    for (;;) {
      if (!bom_checked && (end >= 3 || eof)) {
        bom_checked = true;
        if (end >= 3 && std::memcmp(buf.data(), "\xEF\xBB\xBF", 3) == 0) pos = i = 3;
      }
      bool found = false;
      for (; bom_checked && i < end && !found; ++i) {
        char c = buf[i];
        if (closing) {
          closing = false;
          if (c == '"') continue;
          quoted = false;
        } else if (quoted) {
          closing = c == '"';
          continue;
        }
        if (c == '\n') {
          found = content;
          field_start = true;
          continue;
        }
        if (c == '\r') continue;
        content = true;
        if (c == '"' && field_start) {
          quoted = true;
          field_start = false;
          continue;
        }
        field_start = false;
        for (int k = 0; k < 3; ++k)
          if (c == cand[k]) ++count[k], field_start = true;
      }
      if (found || eof) break;
      if (end > max_line()) toolong(name, 1);
      if (end == buf.size()) buf.resize(buf.size() * 2);
      more();
    }
    nul = static_cast<const char*>(std::memchr(buf.data() + pos, 0, end - pos));
    high = first_high(buf.data() + pos, buf.data() + end);
    int best = -1;
    for (int k = 0; k < 3; ++k)
      if (count[k] > 0 && (best < 0 || count[k] > count[best])) best = k;
    delim = best < 0 ? ',' : cand[best];
    sep = best < 0 ? '\0' : delim;
    csv_set_delim(&csv, sep);
  }

  // The next record into text and ends; false at the end of the input.
  bool read() {
    text.clear();
    ends.clear();
    done = false;
    for (;;) {
      if (pos == end && !refill()) {
        if (closed) return false;
        closed = true;
        if (csv_fini(&csv, on_field, on_record, this) != 0)
          throw DataError(name, start, "a quoted field is not closed at the end of the file");
        if (done) fresh = true;
        return done;
      }
      const char* p = buf.data() + pos;
      const char* e = buf.data() + end;
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', e - p));
      const char* se = nl ? nl + 1 : e;  // end of the piece of one line fed now
      if (nul && nul < se)
        throw DataError(name, at, "NUL byte in the text");
      if (fresh && nl && !std::memchr(p, '"', size_t(nl - p))) {
        if (size_t(nl - p) > max_line()) toolong(name, at);
        if (high && high < p) high = first_high(p, e);
        ascii = !high || high >= nl;
        split(p, nl);
        pos += size_t(se - p);
        ++at;
        if (!ends.empty()) return true;
        continue;
      }
      if (fresh) {
        const char* q = p;
        while (q < se && (*q == '\r' || *q == '\n')) ++q;
        if (q < se) fresh = false, start = at;
      }
      ascii = false;
      size_t n = size_t(se - p);
      recbytes += n;
      if (recbytes > max_line()) toolong(name, start);
      // libcsv grows a field by a fixed block: for a long one the block grows with it,
      // which keeps the growth geometric (else each block copies the whole field again).
      if (recbytes > blk * 4) blk = recbytes, csv_set_blk_size(&csv, blk);
      if (csv_parse(&csv, p, n, on_field, on_record, this) != n)
        throw DataError(name, at,
                        "misplaced quote: a field with quotes must be quoted as a whole, "
                        "its own quotes doubled");
      pos += n;
      if (nl) ++at;
      if (done) {
        fresh = true;
        recbytes = 0;
        return true;
      }
    }
  }

  // A whole line without quotes, taken apart here: libcsv would give the same fields (the
  // tests read every input both ways), but at a fraction of the speed. As in libcsv,
  // carriage returns at either end of a field are dropped; a line of nothing else is empty
  // and gives no fields.
  void split(const char* p, const char* le) {
    const char* q = p;
    while (q < le && *q == '\r') ++q;
    if (q == le) return;
    start = at;
    for (const char* f = p;;) {
      const char* d = static_cast<const char*>(std::memchr(f, sep, size_t(le - f)));
      if (!d) d = le;
      const char* b = f;
      const char* e = d;
      while (b < e && *b == '\r') ++b;
      while (e > b && e[-1] == '\r') --e;
      text.append(b, size_t(e - b));
      ends.push_back(text.size());
      if (d == le) break;
      f = d + 1;
    }
  }

  // A DataError at the record's line when its text is not UTF-8.
  void check_utf8() const {
    auto at = bad_utf8(text);
    if (!at) return;
    size_t k = 0;
    while (ends[k] <= *at) ++k;
    size_t b = k == 0 ? 0 : ends[k - 1];
    throw DataError(name, start, not_utf8(field(k), *at - b));
  }

  void open(Encoding enc) {
    src = decoded(std::move(src), enc, name);
    buf.resize(kChunk);
    if (csv_init(&csv, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
    csv_live = true;
    csv_set_term_func(&csv, is_term);
    csv_set_space_func(&csv, is_pad);
    // libcsv grows its field buffer by this many bytes at a time (128 by default, which
    // makes a very long field cost many reallocations).
    csv_set_blk_size(&csv, blk);
    sniff();
    if (!read()) throw DataError(name, 0, "no header line (the file is empty)");
    header_line = start;
    check_utf8();
    header.reserve(ends.size());
    for (size_t k = 0; k < ends.size(); ++k) header.emplace_back(field(k));
  }

  std::string_view field(size_t k) const {
    size_t b = k == 0 ? 0 : ends[k - 1];
    return std::string_view(text.data() + b, ends[k] - b);
  }
};

Table::Table(const std::string& path, Encoding enc, Seen seen) : p_(std::make_unique<Impl>()) {
  p_->name = path;
  auto f = openfd(path, std::move(seen));
  p_->src = [f](char* p, size_t n) { return f->read(p, n); };
  p_->open(enc);
}

Table::Table(std::string name, std::string_view text, Encoding enc) : p_(std::make_unique<Impl>()) {
  p_->name = std::move(name);
  p_->owned.assign(text);
  p_->src = [im = p_.get(), at = size_t(0)](char* p, size_t n) mutable {
    const std::string& s = im->owned;
    n = std::min(n, s.size() - at);
    std::memcpy(p, s.data() + at, n);
    at += n;
    return n;
  };
  p_->open(enc);
}

Table::Table(std::string name, Source src, Encoding enc) : p_(std::make_unique<Impl>()) {
  p_->name = std::move(name);
  p_->src = std::move(src);
  p_->open(enc);
}

Table::~Table() = default;

const std::string& Table::name() const { return p_->name; }
char Table::delimiter() const { return p_->delim; }
const std::vector<std::string>& Table::header() const { return p_->header; }

int find_column(const std::vector<std::string>& h, const std::string& col,
                const std::string& file, int64_t line) {
  auto pick = [&](auto same) {
    int found = -1;
    for (size_t k = 0; k < h.size(); ++k) {
      if (!same(h[k])) continue;
      if (found >= 0)
        throw DataError(file, line,
                        "the header has two columns for \"" + col + "\": \"" + h[size_t(found)] +
                            "\" (column " + std::to_string(found + 1) + ") and \"" + h[k] +
                            "\" (column " + std::to_string(k + 1) + ")");
      found = int(k);
    }
    return found;
  };
  int k = pick([&](const std::string& x) { return x == col; });
  if (k >= 0) return k;
  const std::string c = nfc(trim(col));
  k = pick([&](const std::string& x) { return nfc(trim(x)) == c; });
  if (k >= 0) return k;
  const std::string f = casefold(c);
  return pick([&](const std::string& x) { return casefold(trim(x)) == f; });
}

int Table::find(const std::string& col) const {
  return find_column(p_->header, col, p_->name, p_->header_line);
}

int Table::column(const std::string& col) const {
  int k = find(col);
  if (k >= 0) return k;
  std::string found;
  for (const auto& h : p_->header) found += (found.empty() ? "" : ", ") + h;
  throw DataError(p_->name, p_->header_line,
                  "no column \"" + col + "\" (columns found: " + found + ")");
}

bool Table::next() {
  if (!p_->read()) return false;
  size_t n = p_->ends.size(), m = p_->header.size();
  if (n != m)
    throw DataError(p_->name, p_->start,
                    plural(n, "field") + ", the header has " + std::to_string(m));
  if (!p_->ascii) p_->check_utf8();
  return true;
}

std::string_view Table::field(int k) const {
  if (k < 0 || size_t(k) >= p_->ends.size())
    throw std::out_of_range("tf::Table::field: no field " + std::to_string(k));
  return p_->field(size_t(k));
}

int Table::fields() const { return int(p_->ends.size()); }
int64_t Table::line() const { return p_->start; }

std::string_view trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace tf
