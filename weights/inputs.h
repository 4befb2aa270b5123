// The weights program's input side: its capacities, the tables it fills, and the reading
// of the distance file and the training-set species file.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/dict.h"
#include "weights/engine.h"
#include "toolkit/literal.h"
#include "toolkit/records.h"

namespace weights {

// A capacity met while reading: the run ends with this text and the limit, then the pause.
struct Limit : Error {
  Limit(const char* text, int32_t lim) : Error(tk::message({text, lim})), text(text), lim(lim) {}
  const char* text;
  int32_t lim;
};

// A sample or species number.
using Num = uint32_t;

// One training-set line: its species number and sample number (both from 1).
struct Obs {
  Num sp, sa;
};

// What the training-set file gives before the names are put in order.
struct Training {
  tk::Names sam{tk::literal ? 0 : limits().sa};  // sample names, in order of arrival
  tk::Names spc{tk::literal ? 0 : limits().sp};  // species names, in order of arrival
  std::vector<Obs> obs;  // one per line: species and sample by order of arrival, from 0
  // The literal build's tables: the dictionaries filled by addwrd, and every line as a
  // record of species, sample and third word.
  tk::Dict lsa{tk::literal ? limits().sa : 0}, lsp{tk::literal ? limits().sp : 0};
  std::vector<tk::Rec> rec;
};

// The tables of the whole run.
struct Tables {
  tk::Dict sa{limits().sa};     // sample words, ascending; a sample's number is its position
  tk::Dict sp{limits().sp};     // species words, ascending; a species' number likewise
  std::vector<tk::Rec> distii;  // distance lines in file order: sample, neighbour, rank word
  std::vector<Obs> ddji;        // training-set lines in file order, by sample and species number
};

// Reads the distance file into t.distii, with a progress line every 20000 lines on con.
// Throws Limit at the 5000001st line.
void readdist(tk::In& f, tk::Out& con, Tables& t);

// readdist's progress lines and limit for distance records handed over in memory (the
// records themselves are taken by listed).
void distmem(const Dist& dm, tk::Out& con);

// Reads the training-set species file, with a progress line every 20000 lines on con.
// Throws Limit at the 4001st sample, the 10001st species or the 5000001st line.
// With sm (the fast build only), the lines handed over in memory in place of the file.
void readspec(tk::In& f, tk::Out& con, Training& tr, const TrainingPairs* sm = nullptr);

// Puts the sample and species names in ascending order into t.sa and t.sp and numbers the
// training-set lines by them (what sorting the records by species and sample provides). The
// literal build sorts the records and numbers them in their sorted order.
void number(Training& tr, Tables& t);

}  // namespace weights
