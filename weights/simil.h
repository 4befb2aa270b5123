// The weights program's computing half: record totals, shared-species counts, the marking of
// listed neighbours, the ranking of every sample's candidates and the two output files.
#pragma once

#include <cstdint>
#include <vector>

#include "weights/inputs.h"
#include "toolkit/records.h"

namespace weights {

// Record counts of the training-set lines.
struct Totals {
  std::vector<int32_t> itot;  // itot[i - 1]: lines of sample i
  std::vector<int32_t> jtot;  // jtot[s - 1]: lines of species s
};

// Sorts list[0..n) into ascending order by heap sort.
void isort(int32_t* list, int n);

// Counts the lines of every sample and species, with a progress line every 20000 records.
Totals totals(const Tables& t, tk::Out& con);

// Shared-species counts: element (i - 1) * n + (j - 1) is the number of species recorded at
// both samples i and j (n = samples; the diagonal holds each sample's distinct species).
// Progress every 20000 records on con. hwpop false counts bits without the processor's
// population-count instruction, as on processors that lack it. The literal build takes
// simlit.
std::vector<float> simcnt(const Tables& t, tk::Out& con, bool hwpop = true);

// The literal twin of simcnt: the counts taken species by species with a work list sorted
// by isort (tot.jtot: the records of each species), with the progress lines on con if given.
std::vector<float> simlit(const Tables& t, const Totals& tot, tk::Out* con = nullptr);

// Marks the pairs that the distance lines list: simil of (sample, neighbour) is multiplied
// by 1000000 once per listing and iseqq (same index order as simil) gets the listed rank,
// the last listing winning. Returns the largest rank stored (0 when none is positive).
// Progress every 20000 lines on con.
int32_t physnb(const Tables& t, tk::Out& con, std::vector<float>& simil,
               std::vector<int32_t>& iseqq);

// The pairs that the distance lines list, by sample: what physnb marks in the square tables,
// held for the listed pairs only.
struct Listed {
  struct Pair {
    int32_t j;     // the neighbour's number (from 1)
    int32_t rank;  // the listed rank, the last listing winning
    int32_t m;     // how many times the pair is listed
  };
  std::vector<int64_t> off;  // sample i's pairs are [off[i - 1], off[i]), in order of first listing
  std::vector<Pair> pairs;
  int32_t neigh1 = 0;  // the largest rank stored (0 when none is positive)
};
// The listed pairs of the distance lines, with physnb's progress lines on con.
Listed listed(const Tables& t, tk::Out& con);
// wrout from the listed pairs alone: the shared-species counts of a sample's listed pairs,
// and, when fewer than neigh of them can rank above every unlisted sample, the counts of
// that sample against every sample that shares a species with it. Same files and console
// lines as physnb and wrout on the square tables, with nothing square in the samples.
void wrsparse(const Tables& t, const Totals& tot, const Listed& ls, int32_t neigh, tk::Out& con,
              tk::Out& simf, tk::Out& wtf);

// The whole number of a rank value, truncated toward zero; 0 for a value that is not a
// number, the nearest end of the 32-bit range for one beyond it.
int32_t rankof(float v);

// The weight of rank r out of `of`: (1 - ((r - 1) / of) squared) to the fourth power.
float rankw(int32_t r, int32_t of);

// The indexes (from 0) of the k largest of v[0..n), largest first, equal values by the
// higher index first: the last k of a tagged ascending sort, read backwards.
void first(const float* v, int n, int k, int32_t* pick);

// Writes, for every sample, its first neigh ranks to the similarity file and, when neigh1 is
// not 0, their weights to the weight file; a progress line every 100 samples on con.
void wrout(const Tables& t, const Totals& tot, const std::vector<float>& simil,
           const std::vector<int32_t>& iseqq, int32_t neigh, int32_t neigh1, tk::Out& con,
           tk::Out& simf, tk::Out& wtf);

}  // namespace weights
