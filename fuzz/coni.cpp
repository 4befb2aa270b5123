// The free-format integer answer, read again and again from a console over arbitrary text
// until the run would end. Each read either returns or throws tk::Fail, nothing else, and
// agrees with the model: lines of blanks and tabs are skipped; a comma or slash first gives
// no value and leaves the variable alone; otherwise the value runs to a blank, tab, comma,
// slash or the line's end and must be an optionally signed 32-bit integer. A value returned
// renders as the token typed (without a plus sign and leading zeros), the rest of its line
// is discarded, and the console writes nothing.
#include <cstring>

#include "fuzz/fuzz.h"
#include "toolkit/records.h"

namespace {

enum class Want { value, none, fail };

// What the model expects of the line, and the value and its token when there is one.
Want expect(std::string_view l, int32_t& v, std::string_view& tok) {
  size_t i = l.find_first_not_of(" \t");
  if (l[i] == ',' || l[i] == '/') return Want::none;
  size_t e = l.find_first_of(" \t,/", i);
  tok = l.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i);
  std::string_view digits = tok;
  bool neg = false;
  if (digits[0] == '+' || digits[0] == '-') neg = digits[0] == '-', digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return Want::fail;
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.size() > 10) return Want::fail;
  int64_t n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  if (neg) n = -n;
  if (n < INT32_MIN || n > INT32_MAX) return Want::fail;
  v = int32_t(n);
  return Want::value;
}

// The token as the value it reads renders: no plus sign, no leading zeros, no minus zero.
std::string plain(std::string_view tok) {
  bool neg = tok[0] == '-';
  if (tok[0] == '+' || tok[0] == '-') tok.remove_prefix(1);
  size_t z = tok.find_first_not_of('0');
  std::string digits(z == std::string_view::npos ? "0" : tok.substr(z));
  return (neg && digits != "0" ? "-" : "") + digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> ls = fz::lines(text);
  tk::In in(text);
  std::string said;
  tk::Out out(&said);
  tk::Con con{in, out};

  size_t n = 0;  // the next line of the model
  for (int read = 1;; ++read) {
    while (n < ls.size() && ls[n].find_first_not_of(" \t") == std::string_view::npos) ++n;
    int32_t mv = 0;
    std::string_view tok;
    Want want = n < ls.size() ? expect(ls[n], mv, tok) : Want::fail;
    std::string line = n < ls.size() ? fz::shown(ls[n]) : "(the end)";
    int32_t v = -777;
    bool got;
    try {
      got = tk::coni(con, v);
    } catch (const tk::Fail&) {
      NEED(want == Want::fail, "read %d of line %s ended the run, expected %s", read, line.c_str(),
           want == Want::value ? "a value" : "no value");
      break;
    }
    NEED(want != Want::fail, "read %d of line %s gave %s, expected the end of the run", read,
         line.c_str(), got ? std::to_string(v).c_str() : "no value");
    if (want == Want::none) {
      NEED(!got && v == -777, "read %d of line %s: expected no value and the variable unchanged",
           read, line.c_str());
    } else {
      NEED(got && v == mv, "read %d of line %s gave %s, expected %d", read, line.c_str(),
           got ? std::to_string(v).c_str() : "no value", mv);
      char r[11];
      tk::edi(r, 11, v);
      std::string_view rv(r, 11);
      rv.remove_prefix(rv.find_first_not_of(' '));
      NEED(rv == plain(tok), "read %d: value %d renders as %s, the token was %s", read, v,
           fz::shown(rv).c_str(), fz::shown(tok).c_str());
    }
    ++n;
  }
  NEED(said.empty(), "the integer read wrote %s", fz::shown(said).c_str());
  return 0;
}
