// The settings of `tfactor run`: each option checked and read as the engines take it.
#include "tfactor/pipeline/stages.h"
#include "toolkit/records.h"

namespace tf {

void readsettings(Run& r) {
  // Settings, read as the trend program reads its answers.
  const Options& o = r.o;
  const Frames& fr = r.fr;
  float& phi = r.phi;
  float& blim = r.blim;
  if (!tk::readf(o.phi, 8, 4, phi) || !(phi >= 0.5f && phi <= 0.95f))
    throw UsageError("--phi must be a number from 0.50 to 0.95, not \"" + o.phi + "\"");
  if (!tk::readf(o.benchmark, 8, 4, blim) || !(blim >= 0.08f && blim <= 0.5f))
    throw UsageError("--benchmark must be a number from 0.08 to 0.5, not \"" + o.benchmark + "\"");
  if (o.nearest < 1) throw UsageError("--nearest must be 1 or more");
  if (o.neighbours < 1) throw UsageError("--neighbours must be 1 or more");
  if (o.threads < 0) throw UsageError("--threads must be 0 or more");
  if (o.min_records < 1) throw UsageError("--min-records must be 1 or more");
  if (o.out.empty()) throw UsageError("--out is required");
  if (o.occurrences.empty() && !fr.occurrences) throw UsageError("--occurrences is required");
  r.haveweights = !o.weights.empty() || fr.weights;
  r.haveloc = !o.locations.empty() || fr.locations;
  if (!r.haveweights && !r.haveloc) throw UsageError("--locations is needed unless --weights is given");
}

}  // namespace tf
