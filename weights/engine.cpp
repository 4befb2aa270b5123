/*
 * Runs one weights computation under the caller's limits, with console lines discarded when no
 * console is given, and returns an empty result.
 */
#include "weights/engine.h"

#include "weights/toribald.h"

namespace weights {

Result compute(const Settings& s, Files& f, tk::Progress* watch) {
  tk::Watch w(watch, s.threads);
  tk::Scoped<Limits> lim(limits(), s.limits);
  tk::Out drop{tk::Out::Discard{}};
  compute(f.console ? *f.console : drop, f.training, f.distances, f.similarity, f.weights,
          s.neighbours, f.lines, f.dist, f.pairs);
  return {};
}

}  // namespace weights
