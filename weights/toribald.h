// The weights program run: dialogue, inputs, counts, ranking, output files, closing pause.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/records.h"

namespace weights {

// The whole run on the console; ends through the closing pause (tk::Exit) or tk::Fail.
void run(tk::Con& con);

// The lines of the weight file as numbers, for a caller that hands them on in memory: what
// a reader of the file's words finds there.
struct Lines {
  std::vector<tk::Word> words;  // sample words, ascending: word n (from 1) is words[n - 1]
  std::vector<int32_t> i, j;    // per line: its sample and its neighbour, by word number
  std::vector<float> w;         // per line: its weight as its text reads back (tk::getnum)
  bool whole = false;           // the lines are the whole file and every word one token of
                                // at most 9 characters; false: read the file
};

// Distance records handed over in memory in place of the distance file: row n (from 1) of
// the sample word words[n - 1] holds kk records, record r (from 1) naming the neighbour
// word nb[(n - 1) x kk + r - 1] with the rank r.
struct Dist {
  const tk::Word* words = nullptr;
  int nwords = 0, kk = 0;
  const int32_t* nb = nullptr;
};

// Everything after the dialogue: reads both inputs, writes and closes both outputs, with the
// progress lines on con. Throws Limit (inputs.h) at a capacity, before anything is written.
// lines, when given, receives the weight lines as numbers; dmem, when given, takes the
// place of distf (the fast build only: the literal build reads the files).
void compute(tk::Out& con, tk::In& specf, tk::In& distf, tk::Out& simf, tk::Out& wtf,
             int32_t neigh, Lines* lines = nullptr, const Dist* dmem = nullptr);

}  // namespace weights
