// The Fw.d reader and renderer. Input bytes: w - 1, d, w2 - 1, d2 (taken modulo w2 + 1),
// then the field. Properties:
// - readf of the field under Fw.d accepts and gives exactly what the reference model does;
// - edf writes exactly w2 characters, the same as the reference rendering;
// - round trip, for a finite value whose rendering holds no asterisks: the rendered text
//   reads back under Fw2.d2; the float it gives is the value itself when d2 decimals are
//   finer than the gap from the value to its neighbouring floats, and it renders to the
//   same text again when the gaps around it are finer than the d2-th decimal.
// An input of 16 bytes or more also has its bytes 4 to 11 rendered as a double under
// FW.D with W and D from bytes 12 to 15, against the reference rendering.
#include <cstring>
#include <memory>

#include "fuzz/fuzz.h"
#include "toolkit/records.h"

namespace {

// edf into a buffer of exactly w bytes (so that a write past it is caught), as a string.
std::string render(int w, int d, double x) {
  std::unique_ptr<char[]> p(new char[size_t(w)]);
  std::memset(p.get(), 0, size_t(w));
  tk::edf(p.get(), w, d, x);
  std::string r(p.get(), size_t(w));
  NEED(r.find('\0') == std::string::npos, "F%d.%d of %.17g left columns unwritten: %s", w, d, x,
       fz::shown(r).c_str());
  std::string e = fz::edf(w, d, x);
  NEED(r == e, "F%d.%d of %.17g (%a) wrote %s, expected %s", w, d, x, x, fz::shown(r).c_str(),
       fz::shown(e).c_str());
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int w = data[0] + 1, d = data[1], w2 = data[2] + 1, d2 = data[3] % (w2 + 1);
  std::string_view field(reinterpret_cast<const char*>(data) + 4, size - 4);

  float v = 12345.f, e = 0;
  bool ok = tk::readf(field, w, d, v);
  bool eok = fz::readf(field, w, d, e);
  NEED(ok == eok, "F%d.%d read of %s: %s, expected %s", w, d, fz::shown(field).c_str(),
       ok ? "accepted" : "refused", eok ? "accepted" : "refused");
  if (ok)
    NEED(v == e && std::signbit(v) == std::signbit(e),
         "F%d.%d read of %s gave %.9g (%a), expected %.9g (%a)", w, d, fz::shown(field).c_str(),
         double(v), double(v), double(e), double(e));

  if (ok) {
    std::string text = render(w2, d2, double(v));
    if (std::isfinite(v) && text.find('*') == std::string::npos) {
      float v2 = 0;
      NEED(tk::readf(text, w2, d2, v2), "F%d.%d text %s of %.9g does not read back", w2, d2,
           fz::shown(text).c_str(), double(v));
      double lo, hi;
      fz::gaps(v, lo, hi);
      double step = std::pow(10.0, -d2);
      if (step * 1.001 < lo)
        NEED(v2 == v, "F%d.%d: %.9g (%a) rendered %s reads back as %.9g (%a)", w2, d2, double(v),
             double(v), fz::shown(text).c_str(), double(v2), double(v2));
      fz::gaps(v2, lo, hi);
      if (std::isfinite(v2) && hi * 1.001 < step) {
        std::string again = render(w2, d2, double(v2));
        NEED(again == text, "F%d.%d: %s read as %.9g renders as %s", w2, d2,
             fz::shown(text).c_str(), double(v2), fz::shown(again).c_str());
      }
    }
  }

  if (size >= 16) {
    double x;
    std::memcpy(&x, data + 4, 8);
    int ww = 1 + (data[12] | data[13] << 8) % 640;
    int dd = (data[14] | data[15] << 8) % (ww + 1);
    render(ww, dd, x);
  }
  return 0;
}
