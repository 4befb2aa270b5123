// Reading delimited text tables (CSV, TSV, semicolon-separated) with a header line: the
// delimiter is taken from the header, fields are unquoted by the usual CSV rules, a BOM and
// CR LF line ends are accepted. Records are read one at a time, so a file of any size
// streams through in bounded memory. Quotes follow the rules strictly: a quote inside an
// unquoted field, or text after a closing quote, is a DataError at its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

// A fault in an input file: the file's name, the line (from 1; 0 when it concerns the
// whole file) and what is wrong. Reported as "tfactor: <file>:<line>: <what>".
struct DataError : std::runtime_error {
  DataError(std::string file, int64_t line, const std::string& what);
  std::string file;
  int64_t line;
  std::string what_only;  // the text without file and line
};

// Fills up to n bytes at p; returns the number filled, 0 at the end of the input.
// Throws DataError when the input cannot be read.
using Source = std::function<size_t(char* p, size_t n)>;
// Sees the bytes of a file as they are read, once each (to hash and count an input).
using Seen = std::function<void(const char* p, size_t n)>;

// The longest line (or quoted record) a table may hold, in bytes: 16 MiB unless raised
// (--max-line). A longer one is a DataError naming the file and line, so that a file with
// no line breaks cannot take all memory.
size_t& max_line();
// A size in bytes as shown in messages: "16 MiB", or the bytes when not whole MiB.
std::string bytes_text(uint64_t n);

// The whole file as read through `seen`, for the small inputs that are not tables; a line
// longer than max_line() is a DataError. Reads pipes and devices too (once).
std::string read_whole(const std::string& path, const Seen& seen = {});

// The encoding the input files are read in (--encoding); any input that starts with a UTF-16
// byte-order mark is read as UTF-16 whatever it says.
enum class Encoding { utf8, latin1, cp1252 };

class Table {
 public:
  // Opens the named file (DataError when it is missing or unreadable) and reads its header;
  // `seen`, when set, gets every byte as read (before any decoding). A stop signal ends a
  // read with tk::Interrupted.
  explicit Table(const std::string& path, Encoding enc = Encoding::utf8, Seen seen = {});
  // A table held in memory; `name` stands for the file in messages.
  Table(std::string name, std::string_view text, Encoding enc = Encoding::utf8);
  // Bytes from any source (a zip entry, say); `name` stands for the file in messages.
  Table(std::string name, Source src, Encoding enc = Encoding::utf8);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& name() const;
  // '\t', ',' or ';': of these the most frequent outside quotes in the header, ties in this
  // order; ',' for a header with none of them, a one-column table whose fields are whole lines.
  char delimiter() const;
  const std::vector<std::string>& header() const;
  // The index of the named column (as find_column finds it); DataError at the header's line
  // when there is none, naming the columns found.
  int column(const std::string& col) const;
  // -1 when there is no such column.
  int find(const std::string& col) const;
  // The next record; false at the end. A record with another number of fields than the
  // header is a DataError naming its line; lines that are wholly empty are skipped.
  bool next();
  // Field k of the current record, as unquoted text (valid until the next call of next());
  // std::out_of_range for k outside 0 .. fields() - 1.
  std::string_view field(int k) const;
  int fields() const;
  // The line on which the current record starts (the header is line 1, unless empty lines
  // come before it); quoted line breaks count.
  int64_t line() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> p_;
};

// The column of `header` named col: the exact name, else the one name equal to it once both
// are trimmed and in normal form C, else the one equal to it without regard to case; -1 when
// none. Two columns that match at the first step that finds any are a DataError (file, line)
// naming them.
int find_column(const std::vector<std::string>& header, const std::string& col,
                const std::string& file, int64_t line);

// The text with leading and trailing blanks (spaces, tabs) removed.
std::string_view trim(std::string_view s);

}  // namespace tf
