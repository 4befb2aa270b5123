// The four sorts into ascending order. Each gives exactly the order of one in-place heap
// sort; where a faster method could differ (keys that are not numbers, signed zeros) the
// heap sort itself runs. The literal build always runs the heap sort.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/records.h"

namespace tk {

void sort10(Word* t, int n);                  // words, by their 10 bytes
void sort30(Rec* t, int n);                   // records, by their 30 bytes
void sort(float* t, int n);                   // reals, by value
void sort2(float* key, int32_t* tag, int n);  // reals with tags: by key, then by tag

// Packed keys into ascending order as unsigned numbers (least significant 16 bits first, as
// many passes as the largest key needs). For records packed into one number each.
void radix(std::vector<uint64_t>& a);

// Ascending numbers in a few bytes each: every number as its difference from the one before,
// 7 bits a byte, the high bit set on all bytes but a number's last.
std::vector<uint8_t> packsorted(const std::vector<uint64_t>& a);
// f(k, x) for each of the n numbers x of p in turn (k from 0).
template <class F>
void forsorted(const std::vector<uint8_t>& p, size_t n, F f) {
  uint64_t prev = 0;
  size_t at = 0;
  for (size_t k = 0; k < n; ++k) {
    uint64_t d = 0;
    int shift = 0;
    uint8_t b;
    do b = p[at++], d |= uint64_t(b & 0x7f) << shift, shift += 7;
    while (b & 0x80);
    f(k, prev += d);
  }
}

// The literal heap sorts (positions from 1, sift-down on the taken-apart heap); the
// reference for the fast paths above.
namespace heap {
void sort10(Word* t, int n);
void sort30(Rec* t, int n);
void sort(float* t, int n);
void sort2(float* key, int32_t* tag, int n);
}  // namespace heap

}  // namespace tk
