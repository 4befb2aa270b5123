// Records of coded names that the front end hands to the engines in memory: word numbers
// (from 0) into the tables of words that come with them. Both sides use these types, so
// the records pass without a copy.
#pragma once

#include <cstdint>

namespace tk {

struct CodedPair {
  uint32_t s, sp;  // sample and species word numbers
};

struct CodedRecord {
  uint32_t s, sp, p;  // sample, species and period word numbers
};

}  // namespace tk
