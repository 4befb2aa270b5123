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

// The literal heap sorts (positions from 1, sift-down on the taken-apart heap); the
// reference for the fast paths above.
namespace heap {
void sort10(Word* t, int n);
void sort30(Rec* t, int n);
void sort(float* t, int n);
void sort2(float* key, int32_t* tag, int n);
}  // namespace heap

}  // namespace tk
