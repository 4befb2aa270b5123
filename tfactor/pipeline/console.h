// How a command of tfactor reports: a usage error, an interruption, and the console that
// its stage lines, summary and progress go to.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace tf {

// A bad flag or option value: reported as "tfactor: <what>", exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The run was interrupted (Ctrl-C, or R's interrupt): nothing is left under the output folder.
struct Interrupted : std::runtime_error {
  Interrupted() : std::runtime_error("interrupted") {}
};

// Where the console lines of a run go: stage lines and the summary (info), the progress of
// a stage (progress, with the stage name, done and total; may throw Interrupted).
struct Console {
  std::function<void(const std::string&)> info;
  std::function<void(const std::string& stage, int64_t done, int64_t total)> progress;
};

}  // namespace tf
