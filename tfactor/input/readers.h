// Reading the inputs of `tfactor run` into numbered names and records, from files or from
// tables held in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::vector<std::string> names_;
  std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> ids_;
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
};
std::unique_ptr<Rows> openrows(const std::string& path);
std::unique_ptr<Rows> framerows(const Frame& f);

// Everything read, names numbered per kind.
struct Data {
  Pool samples, species, periods;
  struct Occ {
    uint32_t s, sp, p;  // sample, species, period numbers
  };
  std::vector<Occ> occ;
  struct Pair {
    uint32_t s, sp;
  };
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
};

// Reads every input that the options and frames name into d.
void readall(const Options& o, const Frames& fr, Data& d);

}  // namespace tf
