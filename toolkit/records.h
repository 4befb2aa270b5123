// Text records: the words and 30-character records every program stores, buffered line
// streams, formatted writes driven by a record layout, free-format writes, and the readers
// for line, real and integer fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

// Ends the run with a report: end of console input, a bad integer answer, a failed write.
// The program's top level prints "<program>: <what>" on the error stream and exits 1.
struct Fail : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Ends the run quietly with the given status (thrown by hold after the closing pause).
struct Exit {
  int status;
};

// A 10-character name, blank-padded on the right; ordered as unsigned bytes (memcmp).
struct Word {
  char c[10];
  friend bool operator==(const Word& a, const Word& b) { return std::memcmp(a.c, b.c, 10) == 0; }
  friend bool operator<(const Word& a, const Word& b) { return std::memcmp(a.c, b.c, 10) < 0; }
  friend bool operator>(const Word& a, const Word& b) { return std::memcmp(a.c, b.c, 10) > 0; }
  std::string_view view() const { return {c, 10}; }
};

// The word of a text: its first 10 characters, blank-padded.
Word word(std::string_view s);
// A word of blanks.
inline Word blankword() { return word({}); }

// Three words side by side (the third at most 9 characters plus a blank).
struct Rec {
  char c[30];
  friend bool operator==(const Rec& a, const Rec& b) { return std::memcmp(a.c, b.c, 30) == 0; }
  friend bool operator<(const Rec& a, const Rec& b) { return std::memcmp(a.c, b.c, 30) < 0; }
  // Word k (0, 1 or 2) of the record.
  Word part(int k) const {
    Word w;
    std::memcpy(w.c, c + 10 * k, 10);
    return w;
  }
};
// The record of three words.
Rec rec(const Word& a, const Word& b, const Word& c);

// A buffered output stream on a file descriptor, or on a string in memory (for tests).
// The code that opens a file stream owns it and closes it (closeall, the closing pause);
// a stream still open at its end is flushed quietly. A failed write throws Fail.
class Out {
 public:
  Out();
  explicit Out(int fd, std::string name = "standard output");  // a descriptor, not closed
  explicit Out(std::string* sink);                             // collects the text
  struct Discard {};
  explicit Out(Discard);                                       // drops the text
  ~Out();                                                      // closes quietly
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  // Binds a file descriptor that the stream owns and closes.
  void bind(int fd, std::string name);
  bool isopen() const { return fd_ >= 0 || sink_ != nullptr || drop_; }
  // From now on the stream drops what is written to it (an output nobody asked for).
  void discard() { drop_ = true; }
  bool discarding() const { return drop_; }
  const std::string& name() const { return name_; }
  void flush();  // throws Fail when the write fails
  void close();  // flushes and closes; throws Fail when either fails

  // Room for n more bytes at the end of the buffer; commit() keeps what was written there.
  char* room(size_t n) {
    if (cap_ - len_ < n) grow(n);
    return buf_ + len_;
  }
  void commit(size_t n) { len_ += n; }
  void put(char ch) { *room(1) = ch, commit(1); }
  void put(std::string_view s) {
    if (!s.empty()) std::memcpy(room(s.size()), s.data(), s.size()), commit(s.size());
  }
  void endl() { put('\n'); }
  // The end of one write: a console stream is flushed so that progress shows at once.
  void done() {
    if (eager_) flush();
  }

 private:
  void grow(size_t n);
  int fd_ = -1;
  bool owned_ = false, eager_ = false, drop_ = false;
  std::string* sink_ = nullptr;
  std::string name_;
  char* buf_ = nullptr;
  size_t len_ = 0, cap_ = 0;
};

// Flushes and closes each of the streams, in the order given (closed ones are passed over);
// throws Fail with the first failure once all are closed.
void closeall(std::initializer_list<Out*> files);

// A buffered input stream of lines on a file descriptor or a text in memory.
// A line ends at a line feed or a carriage return and line feed; a last line without a
// line break is still a line.
class In {
 public:
  In();
  explicit In(int fd, std::string name = "standard input");  // a descriptor, not closed
  explicit In(std::string_view text);                         // reads a copy of the text
  ~In();
  In(const In&) = delete;
  In& operator=(const In&) = delete;

  void bind(int fd, std::string name);  // a descriptor that the stream owns and closes
  bool isopen() const { return fd_ >= 0 || mem_; }
  const std::string& name() const { return name_; }
  // The next line without its line end, cut to its first `keep` characters; false at the
  // end of input. The view lives until the next call.
  bool line(std::string_view& s, size_t keep = 256);
  void rewind();  // back to the first line
  void close();

 private:
  void fill();
  int fd_ = -1;
  bool owned_ = false, mem_ = false, eof_ = false;
  std::string name_;
  std::vector<char> buf_;
  size_t pos_ = 0, end_ = 0;
  std::string long_;  // the kept part of a line that runs past the buffer
};

// The console: answers from standard input, prompts and progress to standard output.
// Every read flushes the output first; the end of the console input throws Fail.
struct Con {
  In& in;
  Out& out;
  // The next console line (cut to `keep` characters); throws Fail at end of input.
  std::string_view line(size_t keep = 256);
};

// One value of a write: an integer, a 32- or 64-bit real, or a text.
struct Val {
  enum Kind : uint8_t { I, F, D, A } k;
  int32_t i = 0;
  float f = 0;
  double d = 0;
  std::string_view s;
  Val(int32_t v) : k(I), i(v) {}
  Val(float v) : k(F), f(v) {}
  Val(double v) : k(D), d(v) {}
  Val(std::string_view v) : k(A), s(v) {}
  Val(const char* v) : k(A), s(v) {}
  Val(const Word& w) : k(A), s(w.c, 10) {}
};

// A record layout such as "(2A10,I5,1X,F6.0)", parsed once into its edit descriptors:
// Iw, Fw.d, Aw, nX, quoted text, / and repeat counts. Throws std::invalid_argument on a
// layout it cannot parse.
class Layout {
 public:
  explicit Layout(std::string_view text);
  struct Item {
    enum Kind : uint8_t { I, F, A, X, Lit, Slash } k;
    int w = 0, d = 0;  // width and decimals (X: the number of blanks)
    std::string lit;   // quoted text
  };
  const std::vector<Item>& items() const { return items_; }

 private:
  std::vector<Item> items_;
};

// Formatted write: starts a line, writes the values by the layout and ends the last line.
// With fewer values than the layout takes, the layout is followed up to its next
// value-taking descriptor.
void put(Out& o, const Layout& l, const Val* v, size_t n);
inline void put(Out& o, const Layout& l, std::initializer_list<Val> v) {
  put(o, l, v.begin(), v.size());
}
// Free-format write of the items: one line, ended early where it would reach 80 columns.
void putf(Out& o, const Val* v, size_t n);
inline void putf(Out& o, std::initializer_list<Val> v) { putf(o, v.begin(), v.size()); }

// Field renderers: write exactly w characters at p.
void edi(char* p, int w, int32_t v);            // Iw
void edf(char* p, int w, int d, double v);      // Fw.d (a float is widened exactly)
void eda(char* p, int w, std::string_view s);   // Aw
// Free-format text of a real (blank, sign column, 9 significant digits); returns its length.
size_t freereal(char* p, double v);

// Aw line read: the first w characters of the next line, blank-padded; false at end of input.
bool geta(In& in, char* dst, int w);
// Fw.d read of a field (its first w characters count); false when it cannot be converted.
bool readf(std::string_view field, int w, int d, float& v);

// Console reads; each throws Fail at the end of the console input.
void cona(Con& con, char* dst, int w);          // Aw: (A20) names, (A1) the closing pause
bool conf(Con& con, int w, int d, float& v);    // Fw.d answer; false when unconvertible
// Free-format integer answer: skips empty lines, reads one value and discards the rest of
// its line. A lone comma or slash gives no value: false, v unchanged. Anything that is not
// a 32-bit integer throws Fail.
bool coni(Con& con, int32_t& v);

// Runs a program's body against the process console and turns its end into an exit
// status: 0 (or the status of Exit) after hold, 1 after Fail, reported as "<name>: <what>"
// on the standard error stream. Left out where the toolkit is built into a library that
// must not write to the process's streams (TK_NO_RUNMAIN, the R package).
#ifndef TK_NO_RUNMAIN
int runmain(const char* name, void (*body)(Con& con));
#endif

}  // namespace tk
