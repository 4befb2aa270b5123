// The line tokeniser of the data files and the conversion of number words.
#pragma once

#include "toolkit/records.h"

namespace tk {

// What one getd call found.
enum class Got {
  end,    // no line was left: the words are unchanged
  none,   // a line that sets no words (blank, one token, or a second token reaching column 80)
  words,  // a line of two or more tokens: all three words set (the third blank if absent)
};

// Reads the next line of `in` (its first 80 characters) and sets w1, w2 to the first 10
// characters of its first two blank-separated tokens and w3 to the first 9 of the third.
// `line`, when given, receives the 80 columns read (blank-padded).
Got getd(In& in, Word& w1, Word& w2, Word& w3, char* line = nullptr);

// The value of a number word: a whole number when it holds no point; 0 when it is not a number.
float getnum(const Word& w);

}  // namespace tk
