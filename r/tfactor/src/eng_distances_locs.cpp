#include "distances/locs.h"

#include "toolkit/tokenise.h"

namespace distances {

Limits& limits() {
  thread_local Limits l;
  return l;
}

int pass1(tk::In& f, tk::Out& con, tk::Dict& sa) {
  const int maxsa = limits().sa;
  tk::Bulk bulk(maxsa);  // the names met so far, sorted into sa at the end
  tk::Word w1, w2, w3;   // the words of the line
  w1 = w2 = w3 = tk::blankword();
  tk::Got g;
  while ((g = tk::getd(f, w1, w2, w3)) != tk::Got::end) {
    if (g != tk::Got::words) continue;  // a line that sets no words is passed over
    const int n = bulk.add(w1);
    if (n > maxsa) return n;
    if (n % 100 == 0) tk::putf(con, {int32_t(n), "  Sample  ", w1});
  }
  bulk.finish(sa);
  return sa.n;
}

void pass2(tk::In& f, tk::Out& con, const tk::Dict& sa, float* aeast, float* anorth) {
  tk::Word w1, w2, w3;
  w1 = w2 = w3 = tk::blankword();
  tk::Got g;
  while ((g = tk::getd(f, w1, w2, w3)) != tk::Got::end) {
    if (g != tk::Got::words) continue;
    const int i = tk::binfnd(sa, w1);
    if (i == 0) continue;  // only if the file changed between the passes
    aeast[i - 1] = tk::getnum(w2);
    anorth[i - 1] = tk::getnum(w3);
    if (i % 100 == 0) tk::putf(con, {int32_t(i), "   ", sa.at(i), aeast[i - 1], anorth[i - 1]});
  }
}

}  // namespace distances
