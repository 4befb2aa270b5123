// getd on arbitrary text. Each line must give the words of a plain tokeniser model: blank
// separated tokens of the first 80 columns; words for two or more tokens whose second ends
// before column 80, the first two cut to 10 characters and the third to 9; otherwise the
// words stay as they were. The words themselves must hold no blank before their padding.
//
// An input that starts with byte 0xFE or 0xFF is read from a file descriptor instead of
// memory, after filler that puts its text next to the end of the stream's 1 MiB buffer
// (0xFE: lines of 64 KiB; 0xFF: one line that runs to that end and on into the text);
// its second byte moves the text across that end.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "fuzz/fuzz.h"
#include "toolkit/tokenise.h"

namespace {

constexpr size_t inbuf = size_t(1) << 20;  // the buffer size of a file stream
constexpr size_t fill = size_t(1) << 16;   // the length of a filler line

struct Words {
  tk::Word w1, w2, w3;
};

// The first three tokens of the first 80 columns of a line: [begin, end) column pairs.
struct Tokens {
  std::pair<int, int> t[3];
  int n = 0;
};
Tokens tokens(const char* l) {
  Tokens r;
  int i = 0;
  while (i < 80 && r.n < 3) {
    if (l[i] == ' ') {
      ++i;
      continue;
    }
    int b = i;
    while (i < 80 && l[i] != ' ') ++i;
    r.t[r.n++] = {b, i};
  }
  return r;
}

// The word of a token cut to `most` characters.
tk::Word cut(const char* l, std::pair<int, int> t, int most) {
  return tk::word(std::string_view(l + t.first, size_t(std::min(t.second - t.first, most))));
}

// A word is a run of non-blank characters followed by blanks only.
bool packed(const tk::Word& w) {
  int k = 0;
  while (k < 10 && w.c[k] != ' ') ++k;
  for (int j = k; j < 10; ++j)
    if (w.c[j] != ' ') return false;
  return true;
}

// Reads every line of `in` with getd and checks it against the model of `text`'s lines.
void walk(tk::In& in, std::string_view text) {
  std::vector<std::string_view> ls = fz::lines(text);
  Words w{tk::word("@prev1"), tk::word("@prev2"), tk::word("@prev3")};
  for (size_t n = 0; n < ls.size(); ++n) {
    char l[80];
    std::memset(l, ' ', 80);
    std::memcpy(l, ls[n].data(), std::min<size_t>(ls[n].size(), 80));
    Words before = w;
    char got80[80];
    tk::Got g = tk::getd(in, w.w1, w.w2, w.w3, got80);
    std::string_view shownline(l, 80);
    NEED(std::memcmp(got80, l, 80) == 0, "line %zu: columns read %s, expected %s", n + 1,
         fz::shown({got80, 80}).c_str(), fz::shown(shownline).c_str());
    Tokens k = tokens(l);
    const auto& t = k.t;
    bool sets = k.n >= 2 && t[1].second < 80;
    NEED(g == (sets ? tk::Got::words : tk::Got::none), "line %zu %s: getd gave %d, expected %s",
         n + 1, fz::shown(shownline).c_str(), int(g), sets ? "words" : "none");
    if (!sets) {
      NEED(w.w1 == before.w1 && w.w2 == before.w2 && w.w3 == before.w3,
           "line %zu %s sets no words but changed them", n + 1, fz::shown(shownline).c_str());
      continue;
    }
    NEED(packed(w.w1) && packed(w.w2) && packed(w.w3),
         "line %zu: a word holds a blank inside: %s %s %s", n + 1, fz::shown(w.w1.view()).c_str(),
         fz::shown(w.w2.view()).c_str(), fz::shown(w.w3.view()).c_str());
    NEED(w.w1.c[0] != ' ' && w.w2.c[0] != ' ', "line %zu: an empty first or second word", n + 1);
    NEED(w.w3.c[9] == ' ', "line %zu: third word of 10 characters %s", n + 1,
         fz::shown(w.w3.view()).c_str());
    tk::Word e1 = cut(l, t[0], 10), e2 = cut(l, t[1], 10);
    tk::Word e3;
    std::memset(e3.c, ' ', 10);
    if (k.n > 2) e3 = cut(l, t[2], 9);
    NEED(w.w1 == e1 && w.w2 == e2 && w.w3 == e3, "line %zu %s: words %s %s %s, expected %s %s %s",
         n + 1, fz::shown(shownline).c_str(), fz::shown(w.w1.view()).c_str(),
         fz::shown(w.w2.view()).c_str(), fz::shown(w.w3.view()).c_str(),
         fz::shown(e1.view()).c_str(), fz::shown(e2.view()).c_str(), fz::shown(e3.view()).c_str());
  }
  // The end of the input leaves the words alone and gives blank columns, on every call.
  for (int k = 0; k < 2; ++k) {
    Words before = w;
    char got80[80];
    tk::Got g = tk::getd(in, w.w1, w.w2, w.w3, got80);
    NEED(g == tk::Got::end, "call %d after the last line gave %d, not the end", k + 1, int(g));
    NEED(w.w1 == before.w1 && w.w2 == before.w2 && w.w3 == before.w3,
         "the end of input changed the words");
    NEED(std::string_view(got80, 80) == std::string(80, ' '), "the end of input left columns %s",
         fz::shown({got80, 80}).c_str());
  }
}

void putat(int fd, std::string_view s, size_t at) {
  while (!s.empty()) {
    ssize_t m = ::pwrite(fd, s.data(), s.size(), off_t(at));
    if (m <= 0) std::abort();
    s.remove_prefix(size_t(m)), at += size_t(m);
  }
}

// A file for the buffer-end inputs, mapped so that the model reads what the stream reads;
// the filler is written once and only the part that moves is written for each input.
struct Stage {
  int fd = -1;
  const char* map = nullptr;
  tk::In in;  // kept, so that its buffer is not made anew for every input
  explicit Stage(bool lines) {
    fd = ::memfd_create("getd", 0);
    if (fd < 0) {
      char name[] = "/tmp/fuzz-getd-XXXXXX";
      fd = ::mkstemp(name);
      if (fd < 0) std::abort();
      ::unlink(name);
    }
    if (lines) {
      std::string filler = "fill er " + std::string(fill - 9, 'x') + "\n";
      for (size_t at = 0; at + 2 * fill <= inbuf; at += fill) putat(fd, filler, at);
    } else {
      putat(fd, "one long " + std::string(inbuf - 9, 'z'), 0);
    }
    void* m = ::mmap(nullptr, 2 * inbuf, PROT_READ, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) std::abort();
    map = static_cast<const char*>(m);
  }
  // The filler, then `text` from `shift` bytes before the buffer's end.
  std::string_view stage(bool lines, size_t shift, std::string_view text) {
    size_t at = inbuf - shift;
    if (lines) {
      size_t top = inbuf - fill;  // where the filler lines end
      putat(fd, std::string(at - top - 1, 'y') + "\n", top);
    } else {
      putat(fd, std::string(256, 'z'), inbuf - 256);
    }
    putat(fd, text, at);
    if (::ftruncate(fd, off_t(at + text.size())) != 0) std::abort();
    return {map, at + text.size()};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (size >= 2 && (data[0] == 0xFE || data[0] == 0xFF)) {
    bool lines = data[0] == 0xFE;
    static Stage many(true), one(false);
    Stage& st = lines ? many : one;
    std::string_view all = st.stage(lines, data[1], text.substr(2));
    st.in.bind(::dup(st.fd), "fuzz");
    st.in.rewind();
    walk(st.in, all);
    st.in.rewind();
    walk(st.in, all);
    return 0;
  }
  tk::In in(text);
  walk(in, text);
  in.rewind();
  walk(in, text);
  return 0;
}
