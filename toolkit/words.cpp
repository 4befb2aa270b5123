// The words and records of three words that every program stores.
#include <cstring>

#include "toolkit/records.h"

namespace tk {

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

}  // namespace tk
