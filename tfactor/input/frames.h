// Tables held in memory (the R package's data frames) in the place of input files.
#pragma once

#include <string>
#include <vector>

namespace tf {

// A table given in memory instead of a file (the R package): named columns of text.
struct Frame {
  std::string name;                       // stands for the file in messages
  std::vector<std::string> columns;       // column names
  std::vector<std::vector<std::string>> cells;  // cells[c][row]
};

// In-memory inputs; a frame that is set takes the place of the file of the same role.
struct Frames {
  const Frame* occurrences = nullptr;
  const Frame* locations = nullptr;
  const Frame* training = nullptr;
  const Frame* weights = nullptr;
  const std::vector<std::string>* exclude = nullptr;
};

}  // namespace tf
