// Sorted name dictionaries: the numbering of samples, species and periods by name.
#pragma once

#include <algorithm>
#include <vector>

#include "toolkit/records.h"

namespace tk {

// A name dictionary: words 1..n, distinct and in ascending byte order, at most cap of them.
// n is cap + 1 once an addition has found the dictionary full.
struct Dict {
  explicit Dict(int cap) : w(cap > 0 ? std::min(cap, 1 << 16) : 0), cap(cap) {}
  std::vector<Word> w;  // w[i - 1] is word number i (grows as words are added)
  int cap;
  int n = 0;
  const Word& at(int i) const { return w[i - 1]; }  // word number i, from 1
};

// Adds the word unless it is there; a new word on a full dictionary only sets n = cap + 1.
// The word is inserted at its place (the literal build stores it last and re-sorts).
void addwrd(Dict& d, const Word& x);
// The number of the word (1..n), or 0 when it is absent.
int binfnd(const Dict& d, const Word& x);

// Distinct names numbered in the order they first come (from 0), found again by hashing;
// at most cap of them. The way to collect many names before they are put in order.
class Names {
 public:
  explicit Names(int cap);
  // The number of x, added when new; -1 when x is new and cap names are already held.
  int add(const Word& x);
  // The number of x, or -1 when it is not held.
  int find(const Word& x) const;
  int count() const { return int(w_.size()); }
  const std::vector<Word>& words() const { return w_; }
  // Fills d with the names in ascending order (d.n = count()); element k of the result is
  // the dictionary number (from 1) of name number k.
  std::vector<int> sort(Dict& d) const;

 private:
  size_t slot(const Word& x) const;  // the hash slot of x, or the empty one where it goes
  void grow();                        // doubles the hash table
  int cap_;
  std::vector<Word> w_;        // the names, in order of arrival
  std::vector<int32_t> slot_;  // hash slots: name number + 1, or 0 when empty
  size_t mask_;
};

// Builds a large dictionary in one go: names are collected in any order, then sorted and
// made distinct once. Gives the numbering and the running count of repeated addwrd calls
// (which the literal build makes, one per name).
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
  Names names_;
  Dict lit_;  // the literal build's dictionary, filled by addwrd
  int cap_, n_ = 0;
};

}  // namespace tk
