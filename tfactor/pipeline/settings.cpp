// The table of settings, and the checks of a run's settings as the engines take them.
#include "tfactor/pipeline/settings.h"

#include <cstdlib>

#include "tfactor/input/text.h"
#include "tfactor/pipeline/stages.h"
#include "toolkit/records.h"

namespace tf {

// The addresses matter: the settings are inline constexpr, one object each across the program, and
// text() and number() tell them apart by address. A setting left out here vanishes from markdown()
// and, if it is a column or a text, from run.json.
const std::vector<const Setting*>& settings() {
  static const std::vector<const Setting*> all = {
      &setting::phi,    &setting::benchmark, &setting::nearest, &setting::neighbours,
      &setting::threads, &setting::min_records, &setting::sample, &setting::species,
      &setting::period, &setting::x,    &setting::y,        &setting::period_order,
      &setting::encoding, &setting::occurrences_cols, &setting::locations_cols,
      &setting::training_cols};
  return all;
}

std::string help(const Setting& s) {
  std::string h = s.title;
  if (s.read == Read::real) h += std::string(", ") + s.lo + " to " + s.hi;
  if (s.read == Read::text) h += std::string(": ") + s.lo;
  return h;
}

std::string markdown() {
  std::string t = "| option | R argument | default | range | meaning |\n|---|---|---|---|---|\n";
  for (const Setting* s : settings()) {
    std::string range = s->read == Read::real     ? std::string(s->lo) + " to " + s->hi
                        : s->read == Read::count  ? std::string(s->lo) + " or more"
                        : s->read == Read::column ? std::string("a column name")
                                                  : "`" + std::string(s->lo) + "`";
    // rarg has three cases: null falls back to key (phi), a name is shown itself
    // (cols$occurrences), and an empty one, as for encoding, gives a dash.
    std::string r = !s->rarg ? "`" + std::string(s->key) + "`" : *s->rarg ? "`" + std::string(s->rarg) + "`" : "\u2013";
    t += std::string("| `--") + s->name + "` | " + r + " | " + s->def + " | " + range +
         " | " + s->title + " |\n";
  }
  return t;
}

// Null for a count, whose value number() finds. The pointer leads into o, so it lasts no longer
// than o does. A new column or text setting needs a branch here, since writejson dereferences the
// result without a check.
std::string* text(Options& o, const Setting& s) {
  if (&s == &setting::phi) return &o.phi;
  if (&s == &setting::benchmark) return &o.benchmark;
  if (&s == &setting::sample) return &o.sample_col;
  if (&s == &setting::species) return &o.species_col;
  if (&s == &setting::period) return &o.period_col;
  if (&s == &setting::x) return &o.x_col;
  if (&s == &setting::y) return &o.y_col;
  if (&s == &setting::period_order) return &o.period_order;
  if (&s == &setting::encoding) return &o.encoding;
  if (&s == &setting::occurrences_cols) return &o.occurrences_cols;
  if (&s == &setting::locations_cols) return &o.locations_cols;
  if (&s == &setting::training_cols) return &o.training_cols;
  return nullptr;
}

const std::string* text(const Options& o, const Setting& s) {
  // The cast holds only while the other overload takes addresses and writes nothing.
  return text(const_cast<Options&>(o), s);
}

int* number(Options& o, const Setting& s) {
  if (&s == &setting::nearest) return &o.nearest;
  if (&s == &setting::neighbours) return &o.neighbours;
  if (&s == &setting::threads) return &o.threads;
  if (&s == &setting::min_records) return &o.min_records;
  return nullptr;
}

float readreal(const Setting& s, const std::string& v) {
  float x = 0;
  // The bounds are compared as floats, like x: 0.08 as a float is about 0.079999998, so a double
  // bound of 0.08 would refuse the lowest benchmark allowed. The negated test also turns away NaN,
  // for which both comparisons are false.
  if (!tk::readf(v, 8, 4, x) || !(x >= std::strtof(s.lo, nullptr) && x <= std::strtof(s.hi, nullptr)))
    throw UsageError(std::string("--") + s.name + " must be a number from " + s.lo + " to " + s.hi +
                     ", not \"" + v + "\"");
  return x;
}

Encoding encoding_of(const Options& o) {
  auto e = parse_encoding(o.encoding);
  if (!e) throw UsageError("--encoding must be utf-8, latin1 or cp1252, not \"" + o.encoding + "\"");
  return *e;
}

void checkcount(const Setting& s, int v) {
  // For nearest, lo "1" refuses 0; for threads, lo "0" lets it through.
  if (v < whole(s.lo)) throw UsageError(std::string("--") + s.name + " must be " + s.lo + " or more");
}

void readsettings(Run& r) {
  const Options& o = r.o;
  const Frames& fr = r.fr;
  r.phi = readreal(setting::phi, o.phi);
  r.blim = readreal(setting::benchmark, o.benchmark);
  checkcount(setting::nearest, o.nearest);
  checkcount(setting::neighbours, o.neighbours);
  checkcount(setting::threads, o.threads);
  checkcount(setting::min_records, o.min_records);
  // Called for its throw alone, so an unknown name ends the run here; the value is dropped.
  encoding_of(o);
  if (o.out.empty()) throw UsageError("--out is required");
  if (o.occurrences.empty() && !fr.occurrences) throw UsageError("--occurrences is required");
  r.haveweights = !o.weights.empty() || fr.weights;
  r.haveloc = !o.locations.empty() || fr.locations;
  // Either input is enough, and both may be given, which sets both flags.
  if (!r.haveweights && !r.haveloc) throw UsageError("--locations is needed unless --weights is given");
}

}  // namespace tf
