/*
 * Converts input bytes to UTF-8 as they are read, and checks, compares and displays text.
 * decoded() wraps a Source in a Converter, which looks at the first two bytes on the first call
 * and then either passes bytes straight through or moves them from an input buffer through the
 * system's converter to an output buffer. Input taken as UTF-8 is not checked on that path;
 * bad_utf8() and need_utf8() do this separately. The other functions work on whole strings, and
 * first_high() lets several of them spare plain ASCII the Unicode work.
 */
#include "tfactor/input/text.h"

#include <utf8proc.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "toolkit/platform.h"

namespace tf {

namespace {

// Changes A to Z only and does not depend on the locale; the bytes of other UTF-8 characters fall
// outside the range and stay.
std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

// A string that utf8proc allocated.
std::string mapped(std::string_view s, int options) {
  utf8proc_uint8_t* out = nullptr;
  utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                    utf8proc_ssize_t(s.size()), &out, utf8proc_option_t(options));
  if (n < 0) return std::string(s);  // not UTF-8: left as it is (the readers refuse it first)
  std::string r(reinterpret_cast<const char*>(out), size_t(n));
  std::free(out);
  return r;
}

#ifdef _WIN32
// Windows has no iconv: the system's conversions, with iconv's interface (the input pointer
// and length, the output pointer and room moved on; EINVAL for a character cut at the end of
// the input, EILSEQ for a byte that cannot be read, E2BIG when the output is full).
struct Iconv {
  UINT cp = 0;         // code page of a one-byte encoding; 0 for UTF-16
  bool be = false;     // UTF-16 big-endian
  bool marked = false; // the UTF-16 byte-order mark has been read
  explicit Iconv(const std::string& from) {
    if (from == "ISO-8859-1") cp = 28591;
    if (from == "CP1252") cp = 1252;
  }
  int conv(char** ip, size_t* il, char** op, size_t* ol) {
    if (!ip) return 0;
    std::wstring w;
    size_t take = 0;  // input bytes that w holds
    if (cp) {
      // A byte becomes at most three bytes of UTF-8 (0x80 in code page 1252 is the euro sign, E2
      // 82 AC), so taking no more than a third of the room cannot overfill the output.
      take = std::min(*il, *ol / 3);
      if (take == 0) return *il ? E2BIG : 0;
      w.resize(take);
      if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, *ip, int(take), w.data(), int(take)) !=
          int(take))
        return EILSEQ;
    } else {
      const unsigned char* u = reinterpret_cast<const unsigned char*>(*ip);
      size_t at = 0;
      if (!marked && *il >= 2) be = u[0] == 0xFE, marked = true, at = 2;
      size_t units = std::min((*il - at) / 2, *ol / 3);
      for (size_t k = 0; k < units; ++k) {
        const unsigned char* q = u + at + 2 * k;
        w.push_back(wchar_t(be ? (q[0] << 8 | q[1]) : (q[1] << 8 | q[0])));
      }
      // A high surrogate at the end waits for its partner: it leaves w, and since take is counted
      // from w its two bytes stay in the input.
      if (!w.empty() && w.back() >= 0xD800 && w.back() < 0xDC00) w.pop_back();  // cut pair
      take = at + 2 * w.size();
    }
    int n = w.empty() ? 0
                      : WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w.data(), int(w.size()),
                                            *op, int(*ol), nullptr, nullptr);
    if (!w.empty() && n == 0) return EILSEQ;
    *ip += take, *il -= take, *op += n, *ol -= size_t(n);
    if (*il == 0) return 0;
    // Taking nothing while bytes remain means a cut character; after some progress the answer is
    // E2BIG, and the next call finds the cut.
    return take == 0 ? EINVAL : E2BIG;
  }
};
#endif

// The conversion of a byte source to UTF-8 (iconv), kept across calls.
struct Converter {
  Source src;
  std::string name;
  std::string from;             // iconv's name of the source encoding
#ifdef _WIN32
  std::unique_ptr<Iconv> cd;
#else
  iconv_t cd = iconv_t(-1);
#endif
  std::vector<char> in, out;    // bytes read and not yet converted; converted and not yet given
  // The bytes waiting are in[inpos, inend) and out[outpos, outend); convert() resets the second
  // range, so it may run only when that one is empty.
  size_t inpos = 0, inend = 0, outpos = 0, outend = 0;
  bool eof = false;
  bool started = false, passthrough = false;
  int64_t lines = 1;            // lines given so far (for messages)
  int64_t offset = 0;           // bytes of the source converted so far

#ifdef _WIN32
  void start(const char* encoding) {
    from = encoding;
    cd = std::make_unique<Iconv>(from);
    in.resize(1 << 16), out.resize(1 << 18);
  }
  int step(char** ip, size_t* il, char** op, size_t* ol) { return cd->conv(ip, il, op, ol); }
#else
  ~Converter() {
    if (cd != iconv_t(-1)) iconv_close(cd);
  }

  void start(const char* encoding) {
    from = encoding;
    cd = iconv_open("UTF-8", encoding);
    if (cd == iconv_t(-1)) throw DataError(name, 0, "cannot convert from " + from);
    // 64 KiB in and 256 KiB out: no character in these encodings grows to more than three times
    // its size, so a full input buffer fits the output in one go.
    in.resize(1 << 16), out.resize(1 << 18);
  }
  int step(char** ip, size_t* il, char** op, size_t* ol) {
    return iconv(cd, ip, il, op, ol) == size_t(-1) ? errno : 0;
  }
#endif

  // Converts what is in `in` into `out`; reads more when `in` runs dry.
  void convert() {
    outpos = outend = 0;
    // Goes on until there is output or the input has ended, because a return of 0 from get() tells
    // the reader that the input is over; a step that only took in the byte-order mark, for one,
    // yields no output.
    while (outend == 0) {
      // Fewer than four bytes may be part of one UTF-16 character, a surrogate pair being four
      // bytes long, so the rest moves to the front and more is read behind it.
      if (inpos == inend || (inend - inpos < 4 && !eof)) {
        std::memmove(in.data(), in.data() + inpos, inend - inpos);
        inend -= inpos, inpos = 0;
        size_t got = eof ? 0 : src(in.data() + inend, in.size() - inend);
        if (got == 0) eof = true;
        inend += got;
      }
      char* ip = in.data() + inpos;
      size_t il = inend - inpos;
      char* op = out.data();
      size_t ol = out.size();
      int err = step(il ? &ip : nullptr, &il, &op, &ol);
      offset += int64_t(ip - (in.data() + inpos));
      inpos = size_t(ip - in.data());
      outend = size_t(op - out.data());
      for (size_t k = 0; k < outend; ++k) lines += out[k] == '\n';
      // EINVAL before the end only means that the rest of the character is still to be read, and
      // E2BIG that the output is full; neither is an error here.
      if (err == EILSEQ || (err == EINVAL && eof)) {
        char b[8];
        std::snprintf(b, sizeof b, "0x%02X", static_cast<unsigned char>(in[inpos]));
        throw DataError(name, lines,
                        std::string("byte ") + b + " cannot be read as " + from +
                            (err == EINVAL ? " (the file ends inside a character)" : ""));
      }
      if (outend == 0 && inpos == inend && eof) return;
    }
  }

  size_t get(char* p, size_t n) {
    if (!started) {
      started = true;
      size_t got = 0;
      // A source may give one byte at a time and the mark takes two, so this reads on; the first
      // call must have room for two bytes for a mark to be seen.
      while (got < 2) {
        size_t k = src(p + got, n - got);
        if (k == 0) break;
        got += k;
      }
      const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
      bool utf16 = got >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF));
      if (!utf16 && from.empty()) {
        passthrough = true;
        return got;
      }
      // The mark stays in the bytes handed on, since the converter named plain "UTF-16" takes the
      // byte order from it.
      start(utf16 ? "UTF-16" : from.c_str());
      if (utf16) from = "UTF-16";
      if (in.size() < got) in.resize(got);
      std::memcpy(in.data(), p, got);
      inend = got;
      if (got == 0) eof = true;
    }
    if (passthrough) return src(p, n);
    if (outpos == outend) convert();
    size_t k = std::min(n, outend - outpos);
    std::memcpy(p, out.data() + outpos, k);
    outpos += k;
    return k;
  }
};

}  // namespace

std::optional<Encoding> parse_encoding(std::string_view s) {
  std::string l = lower(s);
  if (l == "utf-8" || l == "utf8") return Encoding::utf8;
  if (l == "latin1" || l == "latin-1" || l == "iso-8859-1" || l == "iso8859-1") return Encoding::latin1;
  if (l == "cp1252" || l == "windows-1252") return Encoding::cp1252;
  return std::nullopt;
}

Source decoded(Source src, Encoding e, std::string name) {
  // A std::function can be copied, so the state is shared: copies of the returned source read on
  // from one position.
  auto c = std::make_shared<Converter>();
  c->src = std::move(src);
  c->name = std::move(name);
  if (e == Encoding::latin1) c->from = "ISO-8859-1";
  if (e == Encoding::cp1252) c->from = "CP1252";
  return [c](char* p, size_t n) { return c->get(p, n); };
}

const char* first_high(const char* b, const char* e) {
  for (; b + 8 <= e; b += 8) {
    uint64_t w;
    std::memcpy(&w, b, 8);
    // The mask tests the top bit of eight bytes at once; the loop below then finds which byte it
    // was, whatever the machine's byte order.
    if (w & 0x8080808080808080ull) break;
  }
  for (; b < e; ++b)
    if (static_cast<unsigned char>(*b) >= 0x80) return b;
  return nullptr;
}

bool ascii(std::string_view s) { return !first_high(s.data(), s.data() + s.size()); }

std::optional<size_t> bad_utf8(std::string_view s) {
  const auto* u = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  size_t n = s.size();
  for (size_t i = 0; i < n;) {
    // ASCII, the bulk of most files, passed over eight bytes at a time.
    const char* h = first_high(s.data() + i, s.data() + n);
    if (!h) break;
    i = size_t(h - s.data());
    utf8proc_int32_t cp;
    // A bad or cut character is reported at its first byte: "ab" followed by a lone 0xE9 gives 2.
    utf8proc_ssize_t k = utf8proc_iterate(u + i, utf8proc_ssize_t(n - i), &cp);
    if (k <= 0) return i;
    i += size_t(k);
  }
  return std::nullopt;
}

std::string escaped(std::string_view s, bool keep_newlines) {
  std::string r;
  r.reserve(s.size());
  const auto* u = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  char b[12];
  for (size_t i = 0; i < s.size();) {
    unsigned char c = u[i];
    if (c < 0x80) {
      if ((c < 0x20 && !(keep_newlines && c == '\n')) || c == 0x7f) {
        std::snprintf(b, sizeof b, "\\x%02x", c);
        r += b;
      } else {
        r += char(c);
      }
      ++i;
      continue;
    }
    utf8proc_int32_t cp;
    utf8proc_ssize_t k = utf8proc_iterate(u + i, utf8proc_ssize_t(s.size() - i), &cp);
    if (k <= 0) {
      std::snprintf(b, sizeof b, "\\x%02x", c);
      r += b;
      ++i;
      continue;
    }
    if (utf8proc_category(cp) == UTF8PROC_CATEGORY_CC) {  // C1 controls
      std::snprintf(b, sizeof b, "\\u%04x", unsigned(cp));
      r += b;
    } else {
      r.append(s.substr(i, size_t(k)));
    }
    i += size_t(k);
  }
  return r;
}

std::string not_utf8(std::string_view s, size_t at) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", static_cast<unsigned char>(s[at]));
  // The text around the byte, at most 40 bytes before it and 20 after.
  size_t from = at > 40 ? at - 40 : 0;
  // With at = 100 in 200 bytes the part runs from 60 to 120. A character cut at either end comes
  // out of escaped() as \x bytes.
  size_t to = std::min(s.size(), at + 20);
  std::string_view part = s.substr(from, to - from);
  return std::string("not UTF-8 (byte ") + b + " in \"" + (from ? "..." : "") + escaped(part) +
         (to < s.size() ? "..." : "") + "\"); save the file as UTF-8 or give --encoding latin1";
}

void need_utf8(std::string_view s, const std::string& what) {
  if (auto at = bad_utf8(s)) {
    std::string m = not_utf8(s, *at);
    m = m.substr(0, m.find(';'));
    throw DataError(what, 0, m);
  }
}

std::string decoded_text(std::string_view raw, Encoding e, const std::string& name) {
  Source src = decoded(
      [raw, at = size_t(0)](char* p, size_t n) mutable {
        n = std::min(n, raw.size() - at);
        std::memcpy(p, raw.data() + at, n);
        at += n;
        return n;
      },
      e, name);
  std::string text;
  std::vector<char> b(1 << 16);
  for (size_t n; (n = src(b.data(), b.size())) > 0;) text.append(b.data(), n);
  return text;
}

std::string nfc(std::string_view s) {
  if (ascii(s)) return std::string(s);
  return mapped(s, UTF8PROC_STABLE | UTF8PROC_COMPOSE);
}

std::optional<size_t> format_char(std::string_view s, uint32_t* cpout) {
  const auto* u = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  for (size_t i = 0; i < s.size();) {
    if (u[i] < 0x80) {
      ++i;
      continue;
    }
    utf8proc_int32_t cp;
    utf8proc_ssize_t k = utf8proc_iterate(u + i, utf8proc_ssize_t(s.size() - i), &cp);
    if (k <= 0) return std::nullopt;
    if (utf8proc_category(cp) == UTF8PROC_CATEGORY_CF) {
      if (cpout) *cpout = uint32_t(cp);
      return i;
    }
    i += size_t(k);
  }
  return std::nullopt;
}

std::string invisible(std::string_view s, const std::string& role) {
  uint32_t cp = 0;
  auto at = format_char(s, &cp);
  if (!at) return "";
  char u[16];
  // escaped() leaves format characters as they are, so the message gives the code and the byte,
  // counted from 1.
  std::snprintf(u, sizeof u, "U+%04X", unsigned(cp));
  return role + " name \"" + escaped(s) + "\" holds an invisible character (" + u +
         (cp == 0xFEFF ? ", a byte-order mark" : "") + ") at byte " + std::to_string(*at + 1) +
         "; remove it";
}

std::string casefold(std::string_view s) {
  if (ascii(s)) return lower(s);
  return mapped(s, UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);
}

std::string did_you_mean(std::string_view s, const std::vector<std::string>& candidates) {
  // Edit distance with swaps (optimal string alignment), row by row.
  auto dist = [](std::string_view a, std::string_view b) {
    const size_t n = a.size(), m = b.size();
    // d[i][j] is the distance between the first i bytes of a and the first j of b; as bytes are
    // counted, an accented letter can cost two.
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (size_t i = 1; i <= n; ++i)
      for (size_t j = 1; j <= m; ++j) {
        d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                            d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        // A swap of neighbours costs one, so taxno is 1 from taxon where plain edits would need 2.
        if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
          d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    return d[n][m];
  };
  std::string best;
  // Only distances 1 and 2 pass. An equal candidate is skipped, the first of equally near ones
  // wins, and with none the result is empty.
  size_t bd = 3;
  for (const std::string& c : candidates) {
    size_t k = dist(s, c);
    if (k > 0 && k < bd) bd = k, best = c;
  }
  return best;
}

// The text form of the list in missing(); the two must change together.
const char* const missing_spellings = "an empty cell, NA, N/A, #N/A, NaN, NULL, null, -";

bool missing(std::string_view s) {
  // Blanks around the spelling are ignored but case counts: " - " is missing, "na" is not.
  s = trim(s);
  return s.empty() || s == "NA" || s == "N/A" || s == "#N/A" || s == "NaN" || s == "NULL" ||
         s == "null" || s == "-";
}

}  // namespace tf
