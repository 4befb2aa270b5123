/*
 * Runs the distance stage from memory or from the location file under the caller's capacities, and
 * turns a negative sample count into an Error.
 */
#include "distances/engine.h"

#include "distances/quendira.h"

namespace distances {

Result compute(const Settings& s, Files& f, tk::Progress* watch) {
  tk::Watch w(watch, s.threads);
  tk::Scoped<Limits> lim(limits(), s.limits);
  tk::Out drop{tk::Out::Discard{}};
  Result r;
  r.samples = f.mem ? compute(*f.mem, f.distances, s.nearest, s.threads, f.pairs)
                    : compute(f.locations, f.console ? *f.console : drop, f.distances, s.nearest,
                              s.threads, f.pairs);
  // The message reads limits() while lim is still in scope, so it shows this run's capacity.
  if (r.samples < 0) throw Error(tk::message(fulllayout(), {int32_t(limits().sa)}));
  return r;
}

}  // namespace distances
