// Sorted name dictionaries: the numbering of samples, species and periods by name.
#pragma once

#include <vector>

#include "records.h"

namespace tk {

// A name dictionary: words 1..n, distinct and in ascending byte order, at most cap of them.
// n is cap + 1 once an addition has found the dictionary full.
struct Dict {
  explicit Dict(int cap) : w(cap > 0 ? cap : 0), cap(cap) {}
  std::vector<Word> w;  // w[i - 1] is word number i
  int cap;
  int n = 0;
  const Word& at(int i) const { return w[i - 1]; }  // word number i, from 1
};

// Adds the word unless it is there; a new word on a full dictionary only sets n = cap + 1.
void addwrd(Dict& d, const Word& x);
// The number of the word (1..n), or 0 when it is absent.
int binfnd(const Dict& d, const Word& x);

// Builds a large dictionary in one go: names are collected in any order, then sorted and
// made distinct once. Gives the numbering and the running count of repeated addwrd calls.
class Bulk {
 public:
  explicit Bulk(int cap);
  // Adds a name; returns the running count of distinct names, which stops at cap + 1
  // (the name that makes it cap + 1 is not kept).
  int add(const Word& x);
  int count() const { return n_; }
  // Moves the names into d, sorted; d's capacity must be at least the count kept.
  void finish(Dict& d);

 private:
  bool insert(const Word& x);  // true when x is new
  int cap_, n_ = 0;
  std::vector<Word> keys_;
  std::vector<uint8_t> used_;
  size_t mask_ = 0;
};

}  // namespace tk
