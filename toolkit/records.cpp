/*
 * Moves text lines between programs and files, the console or memory, and converts values to and
 * from fixed columns. Layout parses a format such as (I5,2X,F8.2) into items; put walks them with
 * the values and renders each field straight into the buffer of an Out. Reading goes the other
 * way: In hands out each line as a view into its own buffer, and the field readers parse or copy
 * that view before the next read. Streams bound to a descriptor sit in one shared list, so
 * closeall can finish those still open. runmain wraps a whole run and turns its ending into an
 * exit status.
 */
#include "records.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform.h"

namespace tk {

// Cuts s to 10 characters or pads it with blanks; no terminating zero is added.
Word word(std::string_view s) {
  Word w;
  std::memset(w.c, ' ', 10);
  if (!s.empty()) std::memcpy(w.c, s.data(), s.size() < 10 ? s.size() : 10);
  return w;
}

Rec rec(const Word& a, const Word& b, const Word& c) {
  Rec r;
  std::memcpy(r.c, a.c, 10);
  std::memcpy(r.c + 10, b.c, 10);
  std::memcpy(r.c + 20, c.c, 10);
  return r;
}

// ---------------------------------------------------------------------------------------
// Output streams

namespace {
// bind links new streams at the head, and release takes them out.
Out* openouts = nullptr;  // the list of open file streams that closeall() closes
constexpr size_t outbuf = 1 << 20;

// Reads errno, so it must run before another call can change it.
std::string syserr(const char* what, const std::string& name) {
  return std::string(what) + " " + name + ": " + std::strerror(errno);
}
}  // namespace

Out::Out() = default;

// Does not join the list, so closeall leaves such a stream alone.
Out::Out(int fd, std::string name) : fd_(fd), eager_(true), name_(std::move(name)) {}

Out::Out(std::string* sink) : sink_(sink), name_("memory") {}

Out::Out(Discard) : drop_(true), name_("nothing") {}

// A destructor must not throw, so a failed last write is lost here; call close to learn of it. The
// stream leaves the list before the flush, so no pointer to a dead object stays behind even when
// the flush throws.
Out::~Out() {
  try {
    if (isopen()) release(), flush();
  } catch (...) {
  }
  if (owned_ && fd_ >= 0) closefd(fd_);
  std::free(buf_);
}

void Out::bind(int fd, std::string name) {
  if (isopen()) close();
  fd_ = fd, owned_ = true, name_ = std::move(name), len_ = 0;
  next_ = openouts, prev_ = nullptr;
  if (openouts) openouts->prev_ = this;
  openouts = this;
}

// A second call does nothing: both links are null by then and the head is another stream, which is
// why the head is compared with this.
void Out::release() {
  if (!owned_) return;
  if (prev_) prev_->next_ = next_;
  else if (openouts == this) openouts = next_;
  if (next_) next_->prev_ = prev_;
  prev_ = next_ = nullptr;
}

// Makes room for n more bytes. The flush leaves len_ at 0, so the buffer is enlarged only when its
// whole capacity is below n: the first call allocates 1048576 bytes, or n if that is more.
void Out::grow(size_t n) {
  flush();
  if (cap_ - len_ >= n) return;
  size_t want = len_ + n > outbuf ? len_ + n : outbuf;
  char* p = static_cast<char*>(std::realloc(buf_, want));
  // When realloc fails, the old block is still held by buf_ and is freed by the destructor.
  if (!p) throw std::bad_alloc();
  buf_ = p, cap_ = want;
}

void Out::flush() {
  if (len_ == 0) return;
  if (drop_) {
    len_ = 0;
    return;
  }
  if (sink_) {
    sink_->append(buf_, len_);
    len_ = 0;
    return;
  }
  if (fd_ < 0) throw Fail("write to a stream that is not open");
  const bool ok = writetext(fd_, buf_, len_);
  // Emptied even after a failure, so a later flush on the way out does not send the same bytes
  // again.
  len_ = 0;
  if (!ok) throw Fail(syserr("cannot write", name_));
}

void Out::close() {
  if (!isopen()) return;
  // Unlinking comes before anything that can throw; closeall loops until the list is empty and
  // would not end if a failing stream stayed in it.
  release();
  try {
    flush();
  } catch (...) {
    // The descriptor is given back and the state reset before the error travels on, so the stream
    // counts as closed either way.
    if (owned_) closefd(fd_);
    fd_ = -1, sink_ = nullptr, owned_ = false, drop_ = false;
    throw;
  }
  // A system may report a failed write only when the file is closed, so this result counts as much
  // as that of the flush.
  const bool ok = !owned_ || closefd(fd_);
  fd_ = -1, sink_ = nullptr, owned_ = false, drop_ = false;
  if (!ok) throw Fail(syserr("cannot close", name_));
}

// Closes every listed stream even if some fail, then throws the message of the first failure;
// later ones are dropped. Each close removes the head, which moves the loop on.
void closeall() {
  std::string first;
  while (openouts) {
    try {
      openouts->close();
    } catch (const Fail& f) {
      if (first.empty()) first = f.what();
    }
  }
  if (!first.empty()) throw Fail(first);
}

// For paths that already report an error, where a second one must not replace it.
void dropall() {
  try {
    closeall();
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------------------
// Input streams

namespace {
constexpr size_t inbuf = 1 << 20;
}

In::In() = default;

In::In(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

// Copies the text, so the caller's string may go away. With eof_ set from the start, line never
// tries to fill from a descriptor.
In::In(std::string_view text) : mem_(true), eof_(true), name_("memory") {
  buf_.assign(text.begin(), text.end());
  end_ = buf_.size();
}

In::~In() {
  if (owned_ && fd_ >= 0) closefd(fd_);
}

void In::bind(int fd, std::string name) {
  close();
  fd_ = fd, owned_ = true, name_ = std::move(name);
  // close left eof_ set, which would make the new file look empty.
  pos_ = end_ = 0, eof_ = false;
}

void In::close() {
  if (owned_ && fd_ >= 0) closefd(fd_);
  fd_ = -1, owned_ = false, mem_ = false, eof_ = true;
  pos_ = end_ = 0;
}

void In::rewind() {
  if (mem_) {
    pos_ = 0;
    return;
  }
  if (fd_ < 0) return;
  if (!rewindfd(fd_)) throw Fail(syserr("cannot rewind", name_));
  // The buffered bytes belong to the old position and are dropped; clearing eof_ lets line read
  // again.
  pos_ = end_ = 0, eof_ = false;
}

// Moves the unread bytes to the front and reads more after them; sets eof_ at the end.
void In::fill() {
  if (buf_.size() < inbuf) buf_.resize(inbuf);
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_, pos_ = 0;
  }
  // There must be room behind end_, since a result of 0 is taken as the end of the file. line sees
  // to this by handling a full buffer itself.
  const long m = readfd(fd_, buf_.data() + end_, buf_.size() - end_);
  if (m < 0) throw Fail(syserr("cannot read", name_));
  if (m == 0) eof_ = true;
  end_ += size_t(m);
}

// Gives the next line without its line break, cut to keep characters; the rest of the line is
// skipped. With keep 3, "abcdef" gives "abc" and the next call starts on the following line. The
// view points into the stream's storage and holds only until the next read, rewind or close.
bool In::line(std::string_view& s, size_t keep) {
  size_t scan = pos_;  // the bytes from pos_ to scan hold no line feed
  for (;;) {
    const char* b = buf_.data();
    if (scan < end_) {
      if (const void* nl = std::memchr(b + scan, '\n', end_ - scan)) {
        size_t e = size_t(static_cast<const char*>(nl) - b);
        size_t len = e - pos_;
        if (len > 0 && b[e - 1] == '\r') --len;
        s = std::string_view(b + pos_, len < keep ? len : keep);
        pos_ = e + 1;
        return true;
      }
    }
    if (eof_ || fd_ < 0) {
      if (pos_ == end_) return false;
      size_t len = end_ - pos_;  // a last line without a line break; a CR stays
      s = std::string_view(b + pos_, len < keep ? len : keep);
      pos_ = end_;
      return true;
    }
    // The test end_ > 0 tells a full buffer from the one that has no size yet before the first
    // fill.
    if (pos_ == 0 && end_ == buf_.size() && end_ > 0) {
      // One line fills the whole buffer: keep its start and skip to its end.
      long_.assign(b, keep < end_ ? keep : end_);
      for (;;) {
        // Each round overwrites the buffer, as the rest of the line is not wanted. Even a larger
        // keep thus gets no more than the first bufferful.
        pos_ = end_ = 0;
        fill();
        // Nothing was read, so the file ended inside this line; the next call returns false.
        if (end_ == 0) break;
        if (const void* nl = std::memchr(buf_.data(), '\n', end_)) {
          pos_ = size_t(static_cast<const char*>(nl) - buf_.data()) + 1;
          break;
        }
      }
      s = long_;
      return true;
    }
    // fill moves the unread bytes to the front, so the searched part now ends at this index. With
    // pos_ 10 and end_ 25, the search goes on at 15 instead of starting over.
    scan = end_ - pos_;
    fill();
  }
}

std::string_view Con::line(size_t keep) {
  // Shows a pending prompt before the program waits for the answer.
  out.flush();
  std::string_view s;
  if (!in.line(s, keep)) throw Fail("end of console input");
  return s;
}

// ---------------------------------------------------------------------------------------
// Layouts

Layout::Layout(std::string_view t) {
  // Does not return, so the parser may use t[i] after each check of i.
  auto bad = [&](const char* why) {
    throw std::invalid_argument(std::string("layout ") + std::string(t) + ": " + why);
  };
  size_t i = 0, n = t.size();
  while (i < n && t[i] == ' ') ++i;
  if (i == n || t[i] != '(') bad("no opening parenthesis");
  ++i;
  // Gives -1 when there are no digits, which keeps a missing count apart from a written 0: X is
  // one blank, 0X none.
  auto number = [&]() {
    int v = 0;
    bool any = false;
    while (i < n && t[i] >= '0' && t[i] <= '9') v = v * 10 + (t[i++] - '0'), any = true;
    return any ? v : -1;
  };
  for (;;) {
    while (i < n && (t[i] == ' ' || t[i] == ',')) ++i;
    if (i == n) bad("no closing parenthesis");
    char ch = t[i];
    // Text behind the closing parenthesis is ignored. Nested groups are not known: an inner
    // opening parenthesis ends as an unknown descriptor.
    if (ch == ')') break;
    if (ch == '/') {
      items_.push_back({Item::Slash, 0, 0, {}});
      ++i;
      continue;
    }
    if (ch == '\'') {
      Item it{Item::Lit, 0, 0, {}};
      ++i;
      for (;;) {
        if (i == n) bad("unterminated text");
        // Two apostrophes in a row stand for one, so 'it''s' yields it's.
        if (t[i] == '\'') {
          if (i + 1 < n && t[i + 1] == '\'') {
            it.lit += '\'', i += 2;
            continue;
          }
          ++i;
          break;
        }
        it.lit += t[i++];
      }
      items_.push_back(std::move(it));
      continue;
    }
    int r = number();
    if (i == n) bad("descriptor expected");
    char k = t[i++];
    if (k == 'X' || k == 'x') {
      items_.push_back({Item::X, r < 0 ? 1 : r, 0, {}});
      continue;
    }
    Item it;
    if (k == 'I' || k == 'i') it.k = Item::I;
    else if (k == 'F' || k == 'f') it.k = Item::F;
    else if (k == 'A' || k == 'a') it.k = Item::A;
    else bad("unknown descriptor");
    it.w = number();
    if (it.w <= 0) bad("width expected");
    if (it.k == Item::F) {
      if (i == n || t[i] != '.') bad("decimals expected");
      ++i;
      it.d = number();
      if (it.d < 0) bad("decimals expected");
    }
    // A repeat count becomes separate items, 3I5 three of width 5, so put can pair one item with
    // one value.
    for (int c = 0; c < (r < 0 ? 1 : r); ++c) items_.push_back(it);
  }
}

// ---------------------------------------------------------------------------------------
// Field rendering

void edi(char* p, int w, int32_t v) {
  char b[16];
  auto r = std::to_chars(b, b + sizeof b, v);
  int len = int(r.ptr - b);
  // A cut number would read as a wrong one, so the field is starred: in width 4, -12 gives " -12"
  // and 12345 gives "****".
  if (len > w) {
    std::memset(p, '*', w);
    return;
  }
  std::memset(p, ' ', w - len);
  std::memcpy(p + w - len, b, len);
}

namespace {
// Right-justifies `s` in w columns, or fills them with asterisks when it does not fit.
void rjust(char* p, int w, std::string_view s) {
  int len = int(s.size());
  if (len > w) {
    std::memset(p, '*', w);
    return;
  }
  std::memset(p, ' ', w - len);
  std::memcpy(p + w - len, s.data(), len);
}
}  // namespace

namespace {
// These powers are all exact in a double, on which the exact product in scaled depends.
constexpr double p10[17] = {1,   10,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                            1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

// |v| x 10^d rounded to a whole number, exactly as the decimal conversion rounds, where that
// can be had without it: for a value of at most 24 significant bits (every float) and
// d <= 8 (10^d has at most 19 bits besides its power of two) the product is exact in a
// double, and below 2^52 adding and taking away 2^52 rounds it with ties to even. -1 where
// the shortcut does not apply.
inline int64_t scaled(double v, int d) {
  const double a = std::fabs(v);
  if (d < 0 || d > 8 || a != double(float(a))) return -1;
  const double x = a * p10[d];
  // Written as a negation so that a value too large, infinity included, is refused; NaN already
  // failed the comparison with its float.
  if (!(x < 0x1p52)) return -1;
  // 0.125 with d = 2 is 12.5 and becomes 12, while 0.375 is 37.5 and becomes 38. Build options
  // that let the compiler reorder floating-point sums would cancel the two steps and lose the
  // rounding.
  return int64_t((x + 0x1p52) - 0x1p52);
}

// The digits of k / 10^d with d decimals (at least one whole digit), ending at e; returns
// their start.
inline char* digits(char* e, uint64_t k, int d) {
  // Works from the last digit backwards: k = 5 with d = 2 writes 5, 0, the point and a final 0,
  // giving 0.05.
  for (int i = 0; i < d; ++i) *--e = char('0' + k % 10), k /= 10;
  if (d > 0) *--e = '.';
  do *--e = char('0' + k % 10), k /= 10;
  while (k);
  return e;
}
}  // namespace

// Writes |v| without a sign and returns the end of the text, or null when it does not fit. With d
// = 0 there is no point; the caller adds what it needs.
char* fixed(char* s, size_t room, double v, int d) {
  const int64_t k = scaled(v, d);
  if (k >= 0 && room >= size_t(d) + 24) {
    int nd = 1;  // digits of k
    while (nd < 16 && double(k) >= p10[nd]) ++nd;
    // The end must be known first, since digits writes backwards to s. For k = 5, d = 2 it is 3
    // digits and a point, so s + 4; for k = 125, d = 1 it is also s + 4, for 12.5.
    char* e = s + (nd > d ? nd : d + 1) + (d > 0);
    digits(e, uint64_t(k), d);
    return e;
  }
  auto r = std::to_chars(s, s + room, std::fabs(v), std::chars_format::fixed, d);
  return r.ec == std::errc() ? r.ptr : nullptr;
}

// Right-justifies v with d decimals and always a point, even for d = 0, where 3 gives "3."; a
// value that does not fit fills the field with asterisks.
void edf(char* p, int w, int d, double v) {
  // The common case directly: a value that is not negative and fits with its whole part.
  if (v >= 0 && w <= 16 && w >= d + 2) {
    const int64_t k = scaled(v, d);
    // The point takes one column and leaves w - 1 for digits. In F5.2, 99.99 is k = 9999, below
    // 10^4, and fits; 100 is 10000 and goes on to the general path, which stars it.
    if (k >= 0 && double(k) < p10[w - 1]) {
      char* e = p + w;
      if (d == 0) *--e = '.';
      char* q = digits(e, uint64_t(k), d);
      std::memset(p, ' ', size_t(q - p));
      return;
    }
  }
  if (std::isnan(v)) return rjust(p, w, "NaN");
  if (std::isinf(v)) {
    if (v > 0) return rjust(p, w, w >= 8 ? "Infinity" : "Inf");
    return rjust(p, w, w >= 9 ? "-Infinity" : "-Inf");
  }
  char small[400];
  std::vector<char> big;  // only for fields wider than any layout of the programs
  char* b = small;
  size_t room = sizeof small;
  // The largest double has 309 whole digits; 330 covers these with the sign and the point. The
  // vector is used for more than 70 decimals.
  if (size_t(d) + 330 > room) big.resize(size_t(d) + 330), b = big.data(), room = big.size();
  char* s = b + 1;  // room for the sign
  // The two bytes held back are for the sign in front and the point appended when d = 0.
  char* e = fixed(s, room - 2, v, d);
  if (!e) {
    std::memset(p, '*', w);
    return;
  }
  if (d == 0) *e++ = '.';
  bool nonzero = false;
  for (char* q = s; q < e; ++q)
    if (*q >= '1' && *q <= '9') {
      nonzero = true;
      break;
    }
  // The sign depends on the rounded digits, so -0.001 with two decimals prints 0.00 and not -0.00.
  if (v < 0 && nonzero) *--s = '-';
  int len = int(e - s);
  if (len > w) {
    // Values below 1 may lose their leading zero to fit.
    char* z = s[0] == '-' ? s + 1 : s;
    // In width 3, 0.25 becomes .25, and in width 4, -0.25 becomes -.25; z steps over the sign to
    // find the zero.
    if (len == w + 1 && z[0] == '0' && z[1] == '.') {
      std::memmove(z, z + 1, e - z - 1);
      --e, --len;
    } else {
      std::memset(p, '*', w);
      return;
    }
  }
  std::memset(p, ' ', w - len);
  std::memcpy(p + w - len, s, len);
}

// Text shorter than the field is right-justified, longer text keeps its first w characters: in
// width 4, "ab" gives "  ab" and "abcdef" gives "abcd". Empty text is handled apart because its
// data pointer may be null.
void eda(char* p, int w, std::string_view s) {
  int n = int(s.size());
  if (n == 0) {
    std::memset(p, ' ', w);
  } else if (w >= n) {
    std::memset(p, ' ', w - n);
    std::memcpy(p + w - n, s.data(), n);
  } else {
    std::memcpy(p, s.data(), w);
  }
}

// Writes v with up to 9 significant digits and returns the length, without a terminating zero.
// Values from 0.0001 to below 10^9 after rounding are plain, such as 0.5 or 3., and others take an
// exponent, such as 1.E+10. The longest result is 17 characters.
size_t freereal(char* p, double v) {
  auto lit = [&](const char* s) {
    size_t n = std::strlen(s);
    std::memcpy(p, s, n);
    return n;
  };
  if (std::isnan(v)) return lit("  NaN");
  if (std::isinf(v)) return lit(v > 0 ? "  Infinity" : " -Infinity");
  if (v == 0) return lit("  0.");
  char sci[40];
  auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific, 8);
  // sci is d.dddddddde[+-]XX
  char dig[9];
  dig[0] = sci[0];
  std::memcpy(dig + 1, sci + 2, 8);
  int x = 0;
  // from_chars does not accept a plus sign, so parsing starts behind the sign, which is looked at
  // separately.
  std::from_chars(sci + 12, r.ptr, x);  // the digits after "e+" or "e-"
  if (sci[11] == '-') x = -x;
  char* q = p;
  *q++ = ' ';
  *q++ = v < 0 ? '-' : ' ';
  if (x >= -4 && x < 9) {
    char* start = q;
    if (x >= 0) {
      // x + 1 digits stand before the point: for 125, x is 2, so 125 is copied, then the point,
      // then six zeros that are stripped below.
      std::memcpy(q, dig, x + 1), q += x + 1;
      *q++ = '.';
      std::memcpy(q, dig + x + 1, 8 - x), q += 8 - x;
    } else {
      *q++ = '0', *q++ = '.';
      // For 0.00125, x is -3, which puts two zeros between the point and the first digit.
      for (int z = 0; z < -x - 1; ++z) *q++ = '0';
      std::memcpy(q, dig, 9), q += 9;
    }
    while (q > start && q[-1] == '0') --q;  // trailing zeros of the decimals; the point stays
    return size_t(q - p);
  }
  *q++ = dig[0];
  *q++ = '.';
  std::memcpy(q, dig + 1, 8), q += 8;
  while (q[-1] == '0') --q;
  *q++ = 'E';
  *q++ = x < 0 ? '-' : '+';
  int ax = x < 0 ? -x : x;
  char eb[8];
  auto er = std::to_chars(eb, eb + sizeof eb, ax);
  // The exponent has at least two digits: 1.E+09, but 1.E+100.
  if (er.ptr - eb < 2) *q++ = '0';
  std::memcpy(q, eb, er.ptr - eb), q += er.ptr - eb;
  return size_t(q - p);
}

// ---------------------------------------------------------------------------------------
// Writes

namespace {
[[noreturn]] void mismatch(const Layout::Item& it) {
  // A logic_error, not a Fail: the call and its layout disagree, whatever the input.
  throw std::logic_error(std::string("value does not suit descriptor ") +
                         "IFA"[it.k < 3 ? it.k : 0]);
}
}  // namespace

// Writes the values under the layout and ends the line, even when n is 0. The layout is not
// started again, so values beyond its last field are not written.
void put(Out& o, const Layout& l, const Val* v, size_t n) {
  size_t vi = 0;
  int blanks = 0;  // nX blanks waiting for something to follow them on the line
  auto pending = [&]() {
    if (blanks) std::memset(o.room(blanks), ' ', blanks), o.commit(blanks), blanks = 0;
  };
  for (const Layout::Item& it : l.items()) {
    switch (it.k) {
      case Layout::Item::I:
      case Layout::Item::F:
      case Layout::Item::A: {
        // With no value left, output stops at this field, but texts before it are already written:
        // (I3,' of',I3) with the single value 5 gives "  5 of".
        if (vi == n) goto done;
        const Val& x = v[vi++];
        // Must come before room, since the waiting blanks take the columns in front of this field.
        pending();
        char* p = o.room(it.w);
        if (it.k == Layout::Item::I) {
          if (x.k != Val::I) mismatch(it);
          edi(p, it.w, x.i);
        } else if (it.k == Layout::Item::F) {
          // Integers and both real kinds suit F. mismatch never returns; the 0.0 only gives the
          // expression its type.
          double d = x.k == Val::F ? double(x.f) : x.k == Val::D ? x.d
                     : x.k == Val::I ? double(x.i) : (mismatch(it), 0.0);
          edf(p, it.w, it.d, d);
        } else {
          if (x.k != Val::A) mismatch(it);
          eda(p, it.w, x.s);
        }
        o.commit(it.w);
        break;
      }
      case Layout::Item::X:
        blanks += it.w;
        break;
      case Layout::Item::Lit:
        pending();
        o.put(it.lit);
        break;
      case Layout::Item::Slash:
        // Blanks still waiting at a line's end are dropped, so X leaves no trailing blanks.
        blanks = 0;
        o.endl();
        break;
    }
  }
done:
  o.endl();
  o.done();
}

// Writes values without a layout, starting a new line when the next one would reach column 80.
// Numbers bring their own leading blank; text follows directly on what stands before it.
void putf(Out& o, const Val* v, size_t n) {
  size_t col = 0;  // characters on the current line
  char b[64];
  for (size_t k = 0; k < n; ++k) {
    const Val& x = v[k];
    std::string_view text;
    size_t len;  // length that decides the wrap
    bool lead = false;
    if (x.k == Val::I) {
      auto r = std::to_chars(b + 1, b + sizeof b, x.i);
      b[0] = ' ';
      text = std::string_view(b, r.ptr - b);
      // The leading blank and the minus sign do not count for the wrap: at column 78, 5 counts as
      // 1, so it stays and fills the line to 80.
      len = size_t(r.ptr - b - 1) - (x.i < 0 ? 1 : 0);
    } else if (x.k == Val::A) {
      text = x.s;
      len = text.size();
      lead = true;
    } else {
      size_t m = freereal(b, x.k == Val::F ? double(x.f) : x.d);
      text = std::string_view(b, m);
      len = m;
    }
    // With col > 0 required, an item too long for any line is written whole and not preceded by an
    // empty line.
    if (col > 0 && col + len >= 80) o.endl(), col = 0;
    if (lead && col == 0) o.put(' '), col = 1;
    o.put(text);
    col += text.size();
  }
  o.endl();
  o.done();
}

// ---------------------------------------------------------------------------------------
// Reads

namespace {
// Fills the w characters of dst with the line, blank-padded (the line is at most w long).
void pad(char* dst, int w, std::string_view s) {
  std::memset(dst, ' ', w);
  if (!s.empty()) std::memcpy(dst, s.data(), s.size());
}
}  // namespace

// At the end of the input dst stays as it was.
bool geta(In& in, char* dst, int w) {
  std::string_view s;
  if (!in.line(s, size_t(w))) return false;
  pad(dst, w, s);
  return true;
}

// Reads a real from the first w characters, one state per part of the number. Blanks are skipped
// even between digits, so "1 2" is 12, and a comma ends the field early. On false v is unchanged.
bool readf(std::string_view field, int w, int d, float& v) {
  if (field.size() > size_t(w)) field = field.substr(0, w);
  char sign = 0;
  std::string mant;  // digits of the mantissa
  int frac = -1;     // digits after the point (-1: no point)
  bool hasexp = false, expdig = false;
  char esign = '+';
  long exp = 0;
  enum { Sign, Mant, ExpStart, ExpDig } st = Sign;
  for (char c : field) {
    if (c == ' ') continue;
    if (c == ',') break;
    bool digit = c >= '0' && c <= '9';
    switch (st) {
      case Sign:
        if (c == '+' || c == '-') {
          sign = c, st = Mant;
          continue;
        }
        st = Mant;
        [[fallthrough]];
      case Mant:
        if (digit) {
          mant += c;
          if (frac >= 0) ++frac;
        } else if (c == '.' && frac < 0) {
          frac = 0;
        } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
          hasexp = true, st = ExpStart;
        } else if ((c == '+' || c == '-') && (!mant.empty() || frac >= 0)) {
          hasexp = true, esign = c, st = ExpDig;
        } else {
          return false;
        }
        break;
      case ExpStart:
        if (c == '+' || c == '-') {
          esign = c, st = ExpDig;
          break;
        }
        st = ExpDig;
        [[fallthrough]];
      case ExpDig:
        if (!digit) return false;
        expdig = true;
        // Further digits are ignored once exp reaches 10^8, which keeps it within a 32-bit long.
        if (exp < 100000000) exp = exp * 10 + (c - '0');
        break;
    }
  }
  if (hasexp && !expdig) return false;
  // The mantissa is held as a whole number, so its decimals go into the exponent. Without a point
  // d of them are implied: "1234" with d = 2 is 1234e-2, or 12.34. "1.5E3" has one decimal and
  // becomes 15e2.
  long e = (esign == '-' ? -exp : exp) - (frac < 0 ? d : frac);
  // Leading zeros carry no value; every other digit goes to the conversion, which rounds
  // the whole decimal value once. No digit, or only zeros, is a zero of the field's sign.
  size_t z = mant.find_first_not_of('0');
  if (z == std::string::npos) {
    v = sign == '-' ? -0.0f : 0.0f;
    return true;
  }
  char ex[24];
  int en = std::snprintf(ex, sizeof ex, "e%ld", e);
  std::string num;
  num.reserve(mant.size() - z + 2 + size_t(en));
  if (sign == '-') num += '-';
  num.append(mant, z, std::string::npos);
  num.append(ex, size_t(en));
  // The text holds no decimal point, so the locale's choice of point does not matter. A value too
  // large becomes an infinity and still returns true.
  v = std::strtof(num.c_str(), nullptr);
  return true;
}

void cona(Con& con, char* dst, int w) { pad(dst, w, con.line(size_t(w))); }

bool conf(Con& con, int w, int d, float& v) {
  std::string_view s = con.line(size_t(w));
  return readf(s, w, d, v);
}

bool coni(Con& con, int32_t& v) {
  for (;;) {
    std::string_view s = con.line(1 << 16);
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i == s.size()) continue;  // keep waiting for a value
    // A comma or slash before any value means no answer: v keeps what the caller put there.
    if (s[i] == ',' || s[i] == '/') return false;
    size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != ',' && s[i] != '/') ++i;
    // Only the first item counts; in "12/3" it is 12 and the rest is ignored.
    std::string_view t = s.substr(b, i - b);
    std::string_view digits = t;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    bool ok = !digits.empty();
    for (char c : digits) ok = ok && c >= '0' && c <= '9';
    long long x = 0;
    if (ok) {
      for (char c : digits) {
        x = x * 10 + (c - '0');
        // Stops before x can overflow. The limit is one above the largest int32_t because
        // -2147483648 is valid; the range check below refuses the positive value.
        if (x > 2147483648LL) break;
      }
      if (t[0] == '-') x = -x;
      ok = x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max();
    }
    // A wrong answer ends the run through Fail and does not ask again.
    if (!ok) throw Fail("the answer is not a whole number: " + std::string(t));
    v = int32_t(x);
    return true;
  }
}

// ---------------------------------------------------------------------------------------
// Program frame

int runmain(const char* name, void (*body)(Con& con)) {
  consolesetup();  // a closed console pipe is a failed write, reported below
  In in(0);
  Out out(1);
  Con con{in, out};
  int status = 0;
  try {
    try {
      body(con);
    } catch (const Exit& e) {
      // Caught inside the outer try, so a run ended by Exit still closes its files, and a failure
      // there is reported with status 1.
      status = e.status;
    }
    closeall();
    out.flush();
    return status;
  } catch (const Fail& f) {
    try {
      // Brings out console text written before the failure, ahead of the message; a second error
      // here is swallowed so that the first is the one reported.
      out.flush();
    } catch (...) {
    }
    dropall();
    std::fprintf(stderr, "%s: %s\n", name, f.what());
  } catch (const std::exception& e) {
    try {
      out.flush();
    } catch (...) {
    }
    dropall();
    std::fprintf(stderr, "%s: %s\n", name, e.what());
  }
  return 1;
}

}  // namespace tk
