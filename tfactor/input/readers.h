// Reading the inputs of `tfactor run` into numbered names and records, from files or from
// tables held in memory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/coded.h"
#include "tfactor/input/frames.h"
#include "tfactor/input/table.h"
#include "tfactor/pipeline/settings.h"

namespace tf {

// Distinct names numbered from 0 in the order they first come.
class Pool {
 public:
  uint32_t add(std::string_view s);
  // The number of s, or -1 when it is not held.
  int64_t find(std::string_view s) const;
  size_t size() const { return names_.size(); }
  const std::string& at(uint32_t k) const { return names_[k]; }

 private:
  // The slot of s (hash h) in slots_: the one that holds it, or the empty one where it goes.
  size_t slot(std::string_view s, uint64_t h) const;
  std::vector<std::string> names_;
  // An open-addressing table, its size a power of two, at most half full: each slot is 0
  // (empty) or a name's number + 1 in its low 32 bits under the high 32 bits of its hash,
  // so that most slots of other names are passed over without reading their text.
  std::vector<uint64_t> slots_;
};

// The records of a table, one at a time, with their line numbers: a file or a frame.
class Rows {
 public:
  virtual ~Rows() = default;
  virtual const std::string& name() const = 0;
  virtual int column(const std::string& col) const = 0;  // DataError when absent
  virtual int find(const std::string& col) const = 0;    // -1 when absent
  virtual bool next() = 0;
  virtual std::string_view field(int k) const = 0;
  virtual int64_t line() const = 0;
  virtual const std::vector<std::string>& header() const = 0;
  virtual char delimiter() const = 0;  // ',' for a frame
};
// A file's rows, read in encoding enc; `seen` gets its bytes as they are read.
std::unique_ptr<Rows> openrows(const std::string& path, Encoding enc = Encoding::utf8,
                               Seen seen = {});
std::unique_ptr<Rows> framerows(const Frame& f);

// Everything read, names numbered per kind.
struct Data {
  Pool samples, species, periods;
  using Occ = tk::CodedRecord;  // sample, species, period numbers
  std::vector<Occ> occ;
  using Pair = tk::CodedPair;  // sample, species numbers
  bool training_given = false;
  std::vector<Pair> train;
  struct Loc {
    float x = 0, y = 0;
    int64_t line = 0;  // 0: the sample has no location
    std::string xt, yt;  // the texts as read, for messages
  };
  bool locations_given = false;
  std::vector<Loc> loc;  // by sample number
  std::string locname;   // the locations' file name, for messages
  struct Wt {
    uint32_t s, n;     // sample and neighbour numbers
    std::string text;  // the weight as written (the trend engine converts it)
  };
  bool weights_given = false;
  std::vector<Wt> wts;
  bool exclude_given = false;
  std::vector<std::string> excl;  // names in file order, distinct
  // Rows dropped for a missing value, per file and column (the first missing column of a
  // row), with the first lines.
  struct Missing {
    std::string file, column;
    int64_t count = 0;
    std::vector<int64_t> lines;
  };
  std::vector<Missing> missing;
  // Locations without a coordinate (the sample has no location then), with the first lines.
  Missing nocoord;
  std::vector<std::string> notes;  // columns found by a trimmed or case-blind name
  // Each input file's size and SHA-256 (hex), taken as it was read, by role
  // ("occurrences", "locations", "training", "weights", "exclude").
  struct Input {
    int64_t bytes = 0;
    std::string sha256;
  };
  std::map<std::string, Input> inputs;
};

// The columns of one file: role -> column name, from the defaults of o and the file's own
// A ROLE=COLUMN,... list; roles are those listed (UsageError for another, naming `flag`).
std::vector<std::pair<std::string, std::string>> columns_of(
    const std::string& list, const std::vector<std::pair<std::string, std::string>>& defaults,
    const std::string& flag);

// Reads every input that the options and frames name into d.
void readall(const Options& o, const Frames& fr, Data& d);

}  // namespace tf
