// The console file prompts and the closing pause.
#pragma once

#include <initializer_list>
#include <string>

#include "toolkit/records.h"

namespace tk {

// Opens the named file for reading on `f` (a name with trailing blanks removed; leading
// blanks are part of it); false when it is empty, missing, a folder or cannot be opened.
bool openin(const std::string& name, In& f);
// Creates the named file, which must not exist yet (exclusive create), for writing on `f`.
bool openout(const std::string& name, Out& f);
// The same for a name in UTF-8 (a wide name on Windows), as tfactor names its files.
bool openin_utf8(const std::string& name, In& f);
bool openout_utf8(const std::string& name, Out& f);
// The file name of a 20-character answer: trailing blanks removed.
std::string fname(std::string_view answer20);

// Reads (A20) names until one opens as an existing file; returns the 20 characters typed.
std::string filin(Con& con, In& f);
// Reads (A20) names until one is created as a new, empty file; returns the 20 characters.
std::string filout(Con& con, Out& f);
// The closing pause: the run's output files are closed (closeall), then the notice, one
// (A1) line and the end of the run with status 0. Never returns.
[[noreturn]] void hold(Con& con, std::initializer_list<Out*> files);

}  // namespace tk
