// The command-line options of `tfactor prepare` (and of `tfactor run --records`), in CLI11.
#pragma once

#include "tfactor/prepare/prepare.h"

namespace CLI {
class App;
}

namespace tf {

// Registers the options of `tfactor prepare` on app. With for_run, the same options for
// `tfactor run --records ...`, without --out, --quiet and --species-col, which `tfactor run`
// has of its own: the caller copies those into the options.
void prepare_flags(CLI::App& app, PrepareOptions& o, bool for_run);

}  // namespace tf
