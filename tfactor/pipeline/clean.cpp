// Cleaning the records read: repeats counted once, records of samples that cannot be placed
// dropped, the training set made, the exclusion list found among the species; each step
// counted in the outcome.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "tfactor/pipeline/engines.h"
#include "tfactor/pipeline/stages.h"
#include "toolkit/sorts.h"

namespace tf {

namespace {

int bits(size_t n) { return n ? std::bit_width(n - 1) : 0; }  // bits that hold 0..n-1

// The records in the order of less (by sample, species and period rank): as one number
// each, radix-sorted, where the three ranks fit in 64 bits; each record is remade from its
// number.
template <class Less>
void sortcoded(std::vector<Data::Occ>& occ, const Codes& cs, const Codes& csp, const Codes& cp,
               Less less) {
  const int bp = bits(cp.rank.size()), bsp = bits(csp.rank.size()), bs = bits(cs.rank.size());
  if (bs + bsp + bp > 64) return std::sort(occ.begin(), occ.end(), less);
  std::vector<uint64_t> key(occ.size());
  for (size_t m = 0; m < occ.size(); ++m) {
    const Data::Occ& r = occ[m];
    key[m] = (uint64_t(cs.rank[r.s]) << bsp | csp.rank[r.sp]) << bp | cp.rank[r.p];
  }
  tk::radix(key);
  const uint64_t msp = (uint64_t(1) << bsp) - 1, mp = (uint64_t(1) << bp) - 1;
  for (size_t m = 0; m < occ.size(); ++m) {
    const uint64_t k = key[m];
    occ[m] = {cs.byrank[k >> bp >> bsp], csp.byrank[k >> bp & msp], cp.byrank[k & mp]};
  }
}

}  // namespace

void clean(Run& run, Run::clock::time_point ts) {
  const Options& o = run.o;
  Data& d = run.d;
  Outcome& oc = run.oc;
  const Codes &cs = run.cs, &csp = run.csp, &cp = run.cp;
  const bool haveweights = run.haveweights;
  oc.training_given = d.training_given;

  // Repeated records count once.
  auto occless = [&](const Data::Occ& a, const Data::Occ& b) {
    uint32_t ra = cs.rank[a.s], rb = cs.rank[b.s];
    if (ra != rb) return ra < rb;
    if (csp.rank[a.sp] != csp.rank[b.sp]) return csp.rank[a.sp] < csp.rank[b.sp];
    return cp.rank[a.p] < cp.rank[b.p];
  };
  auto occeq = [](const Data::Occ& a, const Data::Occ& b) {
    return a.s == b.s && a.sp == b.sp && a.p == b.p;
  };
  sortcoded(d.occ, cs, csp, cp, occless);
  d.occ.erase(std::unique(d.occ.begin(), d.occ.end(), occeq), d.occ.end());
  oc.repeated_records = oc.occ_records - int64_t(d.occ.size());

  // Samples of the locations without a record, in the order of their codes.
  {
    std::vector<uint8_t> hasrec(d.samples.size(), 0);
    for (const auto& r : d.occ) hasrec[r.s] = 1;
    for (uint32_t k = 0; k < cs.byrank.size(); ++k) {
      uint32_t s = cs.byrank[k];
      if (d.loc[s].line > 0 && !hasrec[s]) oc.location_samples_without_records.add(d.samples.at(s));
    }
  }

  // Samples that can be placed: those with a location, or those of the weight file.
  std::vector<uint8_t>& placed = run.placed;
  placed.assign(d.samples.size(), 0);
  if (haveweights) {
    for (const auto& w : d.wts) placed[w.s] = placed[w.n] = 1;
  } else {
    for (size_t s = 0; s < d.samples.size(); ++s) placed[s] = d.loc[s].line > 0;
  }
  {
    std::vector<uint8_t> seen(d.samples.size(), 0);
    std::vector<Data::Occ> kept;
    kept.reserve(d.occ.size());
    for (const auto& r : d.occ) {
      if (placed[r.s]) {
        kept.push_back(r);
        continue;
      }
      if (!seen[r.s]) {
        seen[r.s] = 1;
        if (haveweights) oc.records_without_weights.add(d.samples.at(r.s));
        else oc.samples_without_location.add(d.samples.at(r.s));
      } else if (haveweights) {
        ++oc.records_without_weights.count;  // counts records; the names are the first samples
      }
      if (!haveweights) ++oc.records_without_location;
    }
    d.occ.swap(kept);
  }
  // A run left with nothing to compute stops here, before any engine, naming the file.
  const std::string occname = run.fr.occurrences ? run.fr.occurrences->name : o.occurrences;
  if (!haveweights && std::none_of(placed.begin(), placed.end(), [](uint8_t p) { return p; }))
    throw DataError(d.locname, 0,
                    "no usable rows (no sample with both coordinates; " +
                        plural(d.nocoord.count, "row", "rows") + " with a missing x or y)");
  if (d.occ.empty()) {
    std::string why = plural(oc.occ_records, "record", "records") + " read";
    if (oc.records_outside_periods) why += ", " + std::to_string(oc.records_outside_periods) + " outside the --periods";
    why += haveweights ? ", none of a sample in the weights" : ", none of a sample with a location";
    throw DataError(occname, 0, "no usable rows (" + why + ")");
  }

  // The training set: the given one, or the pairs of the occurrence records.
  std::vector<Data::Pair>& train = run.train;
  if (!haveweights) {
    if (d.training_given) {
      train = d.train;
    } else {
      for (const auto& r : d.occ) train.push_back({r.s, r.sp});
    }
    oc.train_records = d.training_given ? int64_t(d.train.size()) : int64_t(train.size());
    auto pairless = [&](const Data::Pair& a, const Data::Pair& b) {
      return cs.rank[a.s] != cs.rank[b.s] ? cs.rank[a.s] < cs.rank[b.s]
                                           : csp.rank[a.sp] < csp.rank[b.sp];
    };
    // Made from the sorted records, the pairs are in order already.
    if (!std::is_sorted(train.begin(), train.end(), pairless))
      std::sort(train.begin(), train.end(), pairless);
    train.erase(std::unique(train.begin(), train.end(),
                            [](const Data::Pair& a, const Data::Pair& b) {
                              return a.s == b.s && a.sp == b.sp;
                            }),
                train.end());
    size_t distinct = train.size();
    if (d.training_given) oc.repeated_training = int64_t(d.train.size() - distinct);
    else oc.repeated_training = 0;
    std::vector<Data::Pair> kept;
    uint32_t last = UINT32_MAX;  // the training set is in sample order: a sample once
    for (const auto& p : train) {
      if (placed[p.s]) {
        kept.push_back(p);
        continue;
      }
      ++oc.training_without_location;
      if (d.training_given && p.s != last) oc.training_samples_without_location.add(d.samples.at(p.s));
      last = p.s;
    }
    train.swap(kept);
  }

  // The exclusion list, by species number.
  std::vector<uint32_t>& excl = run.excl;
  for (const std::string& x : d.excl) {
    int64_t k = d.species.find(x);
    if (k < 0) oc.unknown_exclusions.add(x);
    else excl.push_back(uint32_t(k));
  }

  // What the readers noted, names that may stand for one species, thin periods.
  for (const auto& m : d.missing) oc.missing_values.push_back({m.file, m.column, m.count, m.lines});
  oc.locations_without_coordinates = d.nocoord.count;
  oc.notes = d.notes;
  NamePairs dup = possible_duplicates(d);
  oc.possible_duplicates.count = dup.count;
  for (const NamePair& p : dup.first)
    oc.possible_duplicates.first.push_back(p.a + " (" + std::to_string(p.na) + ") / " + p.b + " (" +
                                           std::to_string(p.nb) + ")");
  if (oc.possible_duplicates.first.size() > 10) oc.possible_duplicates.first.resize(10);
  if (std::string w = thin_periods(d); !w.empty()) oc.warnings.push_back(w);

  std::vector<uint8_t> isocc(d.samples.size(), 0), isspc(d.species.size(), 0),
      isper(d.periods.size(), 0);
  for (const auto& r : d.occ) isocc[r.s] = isspc[r.sp] = isper[r.p] = 1;
  auto count = [](const std::vector<uint8_t>& v) { return int64_t(std::count(v.begin(), v.end(), 1)); };
  run.info("read      " + plural(oc.occ_records, "record", "records") + " (" +
       std::to_string(oc.repeated_records) + " repeated), " +
       plural(count(isspc), "species", "species") + ", " +
       plural(count(isper), "period", "periods") + "; " +
       plural(int64_t(d.samples.size()), "sample", "samples") + " named in all  " +
       secs(run.stage("read", ts)));
  run.freqs = o.frequencies == 1 ||
              (o.frequencies == -1 && count(placed) <= setting::frequencies_upto);
  oc.frequencies = run.freqs;
  oc.frequencies_rule = o.frequencies == -1 && !run.freqs;
}

void dropunweighted(Run& run) {
  Data& d = run.d;
  Outcome& oc = run.oc;
  const Codes& cs = run.cs;
  std::vector<uint8_t>& inwts = run.inwts;
  inwts.assign(d.samples.size(), 0);
  for (const auto& w : run.wrows) inwts[w.s] = inwts[w.n] = 1;

  // Records of samples that the weights do not know are dropped; samples of the weights
  // without records are counted.
  {
    std::vector<uint8_t> seen(d.samples.size(), 0), hasrec(d.samples.size(), 0);
    std::vector<Data::Occ> kept;
    kept.reserve(d.occ.size());
    for (const auto& r : d.occ) {
      if (inwts[r.s]) {
        kept.push_back(r), hasrec[r.s] = 1;
        continue;
      }
      if (!seen[r.s]) seen[r.s] = 1, oc.records_without_weights.add(d.samples.at(r.s));
      else ++oc.records_without_weights.count;
    }
    d.occ.swap(kept);
    for (uint32_t r = 0; r < cs.byrank.size(); ++r) {
      uint32_t s = cs.byrank[r];
      if (inwts[s] && !hasrec[s]) oc.weight_samples_without_records.add(d.samples.at(s));
    }
  }
}

}  // namespace tf
