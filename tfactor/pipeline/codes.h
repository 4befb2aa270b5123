// Short codes for names: every sample, species and period name becomes a letter and its
// rank, so that the engines' 9-character fields hold any name and sort as the names do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tfactor/input/readers.h"

namespace tf {

// Short codes for the names of one kind: a letter and the name's rank (in byte order; the
// periods in the run's time order), in digits of one width, so that the codes sort as the
// names do and fit the 9 characters that every field of the chain keeps.
struct Codes {
  char prefix = 'S';
  int width = 1;
  std::vector<uint32_t> byrank;  // rank -> name number
  std::vector<uint32_t> rank;    // name number -> rank
  std::string code(uint32_t id) const {
    std::string s(size_t(width) + 1, '0');
    s[0] = prefix;
    uint32_t r = rank[id] + 1;
    for (int k = width; k >= 1 && r > 0; --k) s[size_t(k)] = char('0' + r % 10), r /= 10;
    return s;
  }
};

// The codes of names in the order given (rank -> name number, every name once).
Codes ordered(std::vector<uint32_t> byrank, char prefix);
// The codes of the names of p: prefix, rank in byte order.
Codes makecodes(const Pool& p, char prefix);
// Whether every period label is a whole number.
bool integral(const Pool& p);

}  // namespace tf
