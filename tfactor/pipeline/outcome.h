// The outcome of a run (Outcome, run.h) rendered once: the sections of run.json and the
// summary lines, which the command prints and the R package shows.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tfactor/pipeline/run.h"

namespace tf {

// run.json's "numbers", "cleaning" and "phi", in that order.
nlohmann::ordered_json outcomejson(const Outcome& oc);
// The outcome as a run.json (the whole file) gives it back; throws nlohmann::json's
// exceptions where the file lacks a part.
Outcome readoutcome(const nlohmann::ordered_json& run);
// The summary lines: the actual numbers, the cleaning, frequencies left out, input phi.
std::vector<std::string> summarylines(const Outcome& oc);

}  // namespace tf
