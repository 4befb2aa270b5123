/*
 * Runs the chain from occurrence records to a finished results folder. run() checks the settings,
 * reads and filters the data, gives names short sortable codes, and passes coded text files in the
 * subfolder "native" to the distance, weight and trend engines; their output is then translated
 * back into full names for the CSV tables. The order of steps matters: codes come before sorting,
 * weights before the final filter of the records, and the trend engine before the flags and
 * long-term trends. The work happens in a temporary folder that is renamed at the end and removed
 * on an exception. One Outcome collects the counts and timings for run.json, the console and the
 * caller.
 */
#include "run.h"

#include <gcrypt.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "csvout.h"
#include "diagnose.h"
#include "dict.h"
#include "flags.h"
#include "readers.h"
#include "longterm.h"
#include "platform.h"
#include "progress.h"
#include "prompts.h"
#include "locs.h"
#include "quendira.h"
#include "report.h"
#include "simil.h"
#include "tokenise.h"
#include "toribald.h"
#include "trend.h"

#ifndef CHAIN_VERSION
// Applies only when the build sets no CHAIN_VERSION of its own; run.json records the value through
// version().
#define CHAIN_VERSION "0.2.0"
#endif

namespace tf {

const char* version() { return CHAIN_VERSION; }

namespace fs = std::filesystem;

namespace {

// The peak resident memory of the process since the last resetpeak, in MB (0 where the
// system does not tell).
double peakmb() {
  // Where the file cannot be opened, the first getline fails and the result is 0.
  std::ifstream f("/proc/self/status");
  std::string line;
  // The kernel gives this figure in kB. atof starts after the six characters of the label, skips
  // the blanks and stops at the unit, so "VmHWM: 51200 kB" gives 50.
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}
// Starts a new peak from the present resident memory (Linux: clear_refs 5).
void resetpeak() {
  // If the file cannot be opened nothing is reset, and later peaks then reach back over earlier
  // stages as well.
  std::ofstream f("/proc/self/clear_refs");
  if (f) f << "5";
}

// The engines without capacities for the length of a run: memory is the only bound.
struct Unlimited {
  static constexpr int big = 1 << 30;  // above any count that fits in memory
  // These initialisers run before the constructor's body, so they hold the limits as they were
  // before being raised.
  distances::Limits d0 = distances::limits();
  weights::Limits w0 = weights::limits();
  trend::Limits t0 = trend::limits();
  Unlimited() {
    distances::limits() = {big};
    weights::limits() = {big, big, big};
    trend::limits() = {big, big, big, big, big, big};
  }
  // Runs on an exception too, so a failed run does not leave the raised limits behind.
  ~Unlimited() {
    distances::limits() = d0, weights::limits() = w0, trend::limits() = t0;
  }
  // A copy would restore the limits a second time, at a moment of its own, so copying is ruled
  // out.
  Unlimited(const Unlimited&) = delete;
  Unlimited& operator=(const Unlimited&) = delete;
};
// Applies when the option leaves the choice open; exactly 20000 samples still get frequencies.
constexpr int64_t freq_default_limit = 20000;  // samples above which frequencies are off

// Short codes for the names of one kind: a letter and the name's rank in byte order (in
// numeric order for integer periods), in digits of one width, so that the codes sort as the
// names do and fit the 9 characters that every field of the chain keeps.
struct Codes {
  char prefix = 'S';
  int width = 1;
  std::vector<uint32_t> byrank;  // rank -> name number
  std::vector<uint32_t> rank;    // name number -> rank
  // Ranks start at 0 but codes at 1, so that 0 can mean "not a code" in fullname(). Digits are
  // filled in from the right over a string of zeros: prefix 'S', width 3 and rank 41 give "S042".
  std::string code(uint32_t id) const {
    std::string s(size_t(width) + 1, '0');
    s[0] = prefix;
    uint32_t r = rank[id] + 1;
    for (int k = width; k >= 1 && r > 0; --k) s[size_t(k)] = char('0' + r % 10), r /= 10;
    return s;
  }
};

// Sorts the name numbers, inverts the order into `rank` and picks a width that fits the largest
// code. `values`, if given, receives the periods' numbers by rank, and only when `numeric` is set;
// the labels must then have passed integral().
Codes makecodes(const Pool& p, char prefix, bool numeric, std::vector<long long>* values) {
  Codes c;
  c.prefix = prefix;
  size_t n = p.size();
  c.byrank.resize(n);
  for (size_t k = 0; k < n; ++k) c.byrank[k] = uint32_t(k);
  if (numeric) {
    std::vector<long long> v(n);
    for (size_t k = 0; k < n; ++k) {
      const std::string& s = p.at(uint32_t(k));
      // from_chars accepts a minus but no plus, so a leading plus is stepped over. The limit of 18
      // digits in integral() keeps the number within a long long.
      std::from_chars(s.data() + (s[0] == '+'), s.data() + s.size(), v[k]);
    }
    // Labels of equal value, such as "07" and "7", remain two names; their byte order decides, so
    // the sort is the same on every run.
    std::sort(c.byrank.begin(), c.byrank.end(), [&](uint32_t a, uint32_t b) {
      return v[a] != v[b] ? v[a] < v[b] : p.at(a) < p.at(b);
    });
    if (values) {
      values->resize(n);
      for (size_t r = 0; r < n; ++r) (*values)[r] = v[c.byrank[r]];
    }
  } else {
    std::sort(c.byrank.begin(), c.byrank.end(),
              [&](uint32_t a, uint32_t b) { return p.at(a) < p.at(b); });
  }
  // The inverse table: byrank[rank[id]] is id again, which code() and fullname() rely on to undo
  // each other.
  c.rank.resize(n);
  for (size_t r = 0; r < n; ++r) c.rank[c.byrank[r]] = uint32_t(r);
  int w = 1;
  // The highest code is n itself, so the width is the number of digits of n: 99 names give 2, 100
  // names give 3.
  for (size_t m = n; m >= 10; m /= 10) ++w;
  c.width = w;
  // Prefix and 8 digits fill the 9 characters of a field; a longer code would be cut and no longer
  // be unique.
  if (w > 8) throw DataError("", 0, "more than 99999999 names of one kind");
  return c;
}

// Whether every period label is a whole number.
bool integral(const Pool& p) {
  // With no periods at all the answer is no, so an empty pool takes the plain sort in makecodes().
  if (p.size() == 0) return false;
  for (size_t k = 0; k < p.size(); ++k) {
    const std::string& s = p.at(uint32_t(k));
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    // A lone sign or an empty label is not a number, and 18 digits always fit in a long long.
    if (i == s.size() || s.size() - i > 18) return false;
    for (; i < s.size(); ++i)
      if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// A coordinate text of at most w characters that the distance program reads back as v;
// exact is false when no text that short gives v (the nearest found is used).
std::string coordtext(float v, size_t w, bool& exact) {
  // Candidates are judged by the chain's own number reader rather than a standard one, because
  // that reader decides which value the engine gets.
  auto reads = [](const std::string& t) { return tk::getnum(tk::word(t)); };
  char b[64];
  std::vector<std::string> cand;
  auto r = std::to_chars(b, b + sizeof b, v);
  cand.emplace_back(b, r.ptr);
  r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed);
  cand.emplace_back(b, r.ptr);
  // Texts with fewer digits than the shortest exact form are the fallback when the field is too
  // narrow, and the scientific form helps very large and very small values.
  for (int p = 0; p <= 9; ++p) {
    r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, p);
    cand.emplace_back(b, r.ptr);
    r = std::to_chars(b, b + sizeof b, v, std::chars_format::scientific, p);
    cand.emplace_back(b, r.ptr);
  }
  std::string best;
  double err = INFINITY;
  exact = false;
  for (std::string t : cand) {
    // A whole number is read as it stands; a point keeps it a decimal either way.
    if (t.size() > w) continue;
    float back = reads(t);
    // The sign is compared separately because -0 and 0 are equal as numbers. The shortest exact
    // text wins, and the first exact one displaces any approximation. For example -123456.79 needs
    // 10 characters; in a field of 9, "-123456.8" is the closest and `exact` stays false.
    if (back == v && std::signbit(back) == std::signbit(v)) {
      if (!exact || t.size() < best.size()) best = t;
      exact = true;
      continue;
    }
    if (!exact && std::fabs(double(back) - double(v)) < err) err = std::fabs(double(back) - v), best = t;
  }
  // Reached when no candidate fits the width or gives a comparable number.
  if (best.empty()) best = "0";
  return best;
}

// The SHA-256 of a file, in hex.
std::string sha256(const std::string& path, int64_t& bytes) {
  gcry_md_hd_t h;
  if (gcry_md_open(&h, GCRY_MD_SHA256, 0) != 0) throw std::runtime_error("cannot hash");
  std::ifstream f(tk::path_utf8(path), std::ios::binary);
  std::vector<char> buf(1 << 20);
  bytes = 0;
  while (f) {
    // The last block is usually short and sets the stream's failure bits although it delivered
    // bytes, so gcount() and not the stream's state tells how much to hash.
    f.read(buf.data(), std::streamsize(buf.size()));
    std::streamsize n = f.gcount();
    if (n <= 0) break;
    gcry_md_write(h, buf.data(), size_t(n));
    bytes += n;
  }
  // The digest belongs to the handle, so the hex text has to be finished before gcry_md_close().
  const unsigned char* d = gcry_md_read(h, GCRY_MD_SHA256);
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (int k = 0; k < 32; ++k) s += hex[d[k] >> 4], s += hex[d[k] & 15];
  gcry_md_close(h);
  return s;
}

// A new file in the results folder, for the record layer.
struct NewFile {
  tk::Out out;
  // Throws when the file cannot be created, so an existing NewFile is open for writing. Code that
  // hands the file to an engine closes it first, so that the engine reads it complete.
  explicit NewFile(const fs::path& p) {
    if (!tk::openout_utf8(tk::utf8(p), out)) throw std::runtime_error("cannot create " + tk::utf8(p));
  }
};

// The stage receiver that turns engine progress into the console's.
class Ticker : public tk::Progress {
 public:
  // Keeps a reference to the console, which therefore has to outlive the Ticker.
  Ticker(const Console& c, std::string stage) : c_(c), stage_(std::move(stage)) {}
  void tick(int64_t done, int64_t total) override {
    if (c_.progress) c_.progress(stage_, done, total);
  }
  // Reports 0 of 0 at once, so the console learns the new stage's name before its first real
  // progress.
  void stage(std::string s) { stage_ = std::move(s), tick(0, 0); }

 private:
  const Console& c_;
  std::string stage_;
};

std::string plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string secs(double s) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f s", s);
  return b;
}

// A float as JSON shows it: the shortest decimal that reads back as the same float.
double jfloat(float v) {
  // Widening directly would show the float's error: 0.8f becomes 0.800000011920929 as a double,
  // while the detour through text gives 0.8.
  char b[32];
  auto r = std::to_chars(b, b + sizeof b, v);
  return std::strtod(std::string(b, r.ptr).c_str(), nullptr);
}

}  // namespace

// Bad settings throw a UsageError before anything is written. Unusable data, an unusable output
// folder or a stopped engine gives a DataError, and a file that cannot be created a runtime_error;
// the temporary folder is removed in each case.
Outcome run(const Options& o, const Console& con, const Frames& fr) {
  using clock = std::chrono::steady_clock;
  const auto t0 = clock::now();
  const std::time_t started = std::time(nullptr);
  Outcome oc;
  auto info = [&](const std::string& s) {
    if (!o.quiet && con.info) con.info(s);
  };

  // Settings, read as the trend program reads its answers.
  float phi = 0, blim = 0;
  // The range is tested as a negated "inside", so that a NaN, for which both comparisons are
  // false, is refused too.
  if (!tk::readf(o.phi, 8, 4, phi) || !(phi >= 0.5f && phi <= 0.95f))
    throw UsageError("--phi must be a number from 0.50 to 0.95, not \"" + o.phi + "\"");
  // The bounds are floats like the value read: 0.08f lies slightly below 0.08, so an entry of
  // "0.08" would fail against the double.
  if (!tk::readf(o.benchmark, 8, 4, blim) || !(blim >= 0.08f && blim <= 0.5f))
    throw UsageError("--benchmark must be a number from 0.08 to 0.5, not \"" + o.benchmark + "\"");
  if (o.nearest < 1) throw UsageError("--nearest must be 1 or more");
  if (o.neighbours < 1) throw UsageError("--neighbours must be 1 or more");
  if (o.threads < 0) throw UsageError("--threads must be 0 or more");
  if (o.min_records < 1) throw UsageError("--min-records must be 1 or more");
  if (o.out.empty()) throw UsageError("--out is required");
  if (o.occurrences.empty() && !fr.occurrences) throw UsageError("--occurrences is required");
  // Given weights take precedence: with them the distance and weight engines are skipped, even if
  // locations are there as well.
  bool haveweights = !o.weights.empty() || fr.weights;
  bool haveloc = !o.locations.empty() || fr.locations;
  if (!haveweights && !haveloc) throw UsageError("--locations is needed unless --weights is given");

  // The output folder: new, or an empty folder; written under a temporary name beside it.
  fs::path out = tk::path_utf8(o.out).lexically_normal();
  // A path with a trailing slash, such as "results/", has an empty filename; its parent path is
  // the folder meant.
  if (out.filename().empty()) out = out.parent_path();
  std::error_code ec;
  // An existing plain file is refused as well as a folder with contents; an empty folder is
  // accepted and replaced at the end.
  if (fs::exists(out, ec)) {
    if (!fs::is_directory(out) || !fs::is_empty(out))
      throw DataError(o.out, 0, "the output folder exists and is not empty");
  }
  // A bare folder name has no parent path, and the current folder stands in for it.
  fs::path parent = out.has_parent_path() ? out.parent_path() : fs::path(".");
  fs::create_directories(parent, ec);
  // The folder is made beside the target so that the closing rename stays within one directory and
  // moves no data.
  const fs::path tmp = tk::newfolder(parent, "." + tk::utf8(out.filename()) + ".partial-");
  if (tmp.empty()) throw DataError(o.out, 0, "cannot create a folder beside it");
  // Removes the partial results on every exit until `keep` is set. It uses the error_code form of
  // remove_all because a destructor must not throw while an exception is under way.
  struct Cleanup {
    fs::path p;
    bool keep = false;
    ~Cleanup() {
      std::error_code e;
      if (!keep) fs::remove_all(p, e);
    }
  } cleanup{tmp};
  const fs::path nat = tmp / "native";
  fs::create_directory(nat);

  Ticker ticker(con, "read");
  tk::Watch watch(&ticker, o.threads);
  // Closes a stage that began at t: notes its duration and memory peak, then resets the peak so
  // that the next stage is measured alone. The two lists grow together, and run.json reads them by
  // one index.
  auto stage = [&](const std::string& name, auto t) {
    double s = std::chrono::duration<double>(clock::now() - t).count();
    oc.stages.emplace_back(name, s);
    oc.stage_peaks.push_back(peakmb());
    resetpeak();
    return s;
  };
  resetpeak();

  // Read.
  auto ts = clock::now();
  Data d;
  readall(o, fr, d);
  // Taken before repeats are removed, since repeated_records is the difference from this number.
  oc.occ_records = int64_t(d.occ.size());
  ticker.stage("clean");

  // Codes for every name of every kind.
  std::vector<long long> pvalues;
  // Whole-number labels sort by value, so 2 comes before 10, and their values later serve as the
  // slope's axis.
  const bool pnum = integral(d.periods);
  Codes cs = makecodes(d.samples, 'S', false, nullptr);
  Codes csp = makecodes(d.species, 'X', false, nullptr);
  Codes cp = makecodes(d.periods, 'P', pnum, &pvalues);
  // The inverse of Codes::code(): "X07" is the species of rank 6. Text that is no code in range
  // comes back as it stands. The result is only a view, so callers that keep it make a string of
  // it.
  auto fullname = [&](const tk::Word& w) -> std::string_view {
    std::string_view v = w.view();
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    if (v.size() < 2) return v;
    uint32_t r = 0;
    std::from_chars(v.data() + 1, v.data() + v.size(), r);
    // from_chars leaves r at 0 when no digits follow the first letter, so ordinary words end here.
    if (r == 0) return v;
    switch (v[0]) {
      case 'S': return r <= cs.byrank.size() ? std::string_view(d.samples.at(cs.byrank[r - 1])) : v;
      case 'X': return r <= csp.byrank.size() ? std::string_view(d.species.at(csp.byrank[r - 1])) : v;
      case 'P': return r <= cp.byrank.size() ? std::string_view(d.periods.at(cp.byrank[r - 1])) : v;
    }
    return v;
  };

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
  std::sort(d.occ.begin(), d.occ.end(), occless);
  d.occ.erase(std::unique(d.occ.begin(), d.occ.end(), occeq), d.occ.end());
  oc.repeated_records = oc.occ_records - int64_t(d.occ.size());

  // Samples that can be placed: those with a location, or those of the weight file.
  std::vector<uint8_t> placed(d.samples.size(), 0);
  if (haveweights) {
    for (const auto& w : d.wts) placed[w.s] = placed[w.n] = 1;
  } else {
    for (size_t s = 0; s < d.samples.size(); ++s) placed[s] = d.loc[s].line > 0;
  }
  {
    // Drops records of samples that cannot be placed and keeps the sorted order of the rest. Each
    // such sample is named once, at its first record.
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
      // Records are counted apart here, because samples_without_location takes one entry per
      // sample.
      if (!haveweights) ++oc.records_without_location;
    }
    d.occ.swap(kept);
  }

  // The training set: the given one, or the pairs of the occurrence records.
  std::vector<Data::Pair> train;
  // Training pairs serve only to compute weights, so with given weights the list stays empty.
  if (!haveweights) {
    if (d.training_given) {
      train = d.train;
    } else {
      // A species seen in one sample over several periods yields the same pair several times; the
      // sort and unique below reduce them to one.
      for (const auto& r : d.occ) train.push_back({r.s, r.sp});
    }
    oc.train_records = d.training_given ? int64_t(d.train.size()) : int64_t(train.size());
    std::sort(train.begin(), train.end(), [&](const Data::Pair& a, const Data::Pair& b) {
      return cs.rank[a.s] != cs.rank[b.s] ? cs.rank[a.s] < cs.rank[b.s]
                                           : csp.rank[a.sp] < csp.rank[b.sp];
    });
    train.erase(std::unique(train.begin(), train.end(),
                            [](const Data::Pair& a, const Data::Pair& b) {
                              return a.s == b.s && a.sp == b.sp;
                            }),
                train.end());
    size_t distinct = train.size();
    // Pairs made from the records recur simply because periods differ, which is no repetition in
    // the input, so repeats are reported for a given training set only.
    if (d.training_given) oc.repeated_training = int64_t(d.train.size() - distinct);
    else oc.repeated_training = 0;
    // Runs after the removal of repeats, so training_without_location counts distinct pairs.
    std::vector<Data::Pair> kept;
    for (const auto& p : train)
      if (placed[p.s]) kept.push_back(p);
      else ++oc.training_without_location;
    train.swap(kept);
  }

  // The exclusion list, by species number.
  std::vector<uint32_t> excl;
  // A negative result of find() means that no input names this species; such an entry is reported
  // and not passed on.
  for (const std::string& x : d.excl) {
    int64_t k = d.species.find(x);
    if (k < 0) oc.unknown_exclusions.add(x);
    else excl.push_back(uint32_t(k));
  }

  std::vector<uint8_t> isocc(d.samples.size(), 0), isspc(d.species.size(), 0),
      isper(d.periods.size(), 0);
  for (const auto& r : d.occ) isocc[r.s] = isspc[r.sp] = isper[r.p] = 1;
  auto count = [](const std::vector<uint8_t>& v) { return int64_t(std::count(v.begin(), v.end(), 1)); };
  // In force until run() ends, by return or exception, and therefore across the three engines.
  Unlimited unlimited;
  // stage() is called while the argument is being built, before info() looks at `quiet`, so the
  // timing is recorded in a quiet run too. The lines for the later stages depend on this as well.
  info("read      " + plural(oc.occ_records, "record", "records") + " (" +
       std::to_string(oc.repeated_records) + " repeated), " +
       plural(count(isspc), "species", "species") + ", " +
       plural(count(isper), "period", "periods") + "; " +
       plural(int64_t(d.samples.size()), "sample", "samples") + " named in all  " +
       secs(stage("read", ts)));

  // The coded inputs, in the order of their codes.
  tk::Out scratch{tk::Out::Discard{}};  // the engines' console lines
  std::string conbuf;
  tk::Out conout{&conbuf};
  // Runs one engine with its console output caught in conbuf. If the engine stops, the last line
  // that is not blank becomes the error's message; other exceptions pass through. After a success
  // the buffer is emptied, so that a later failure quotes its own engine.
  auto engine = [&](auto&& f) {
    try {
      f();
    } catch (const tk::Stopped&) {
      conout.flush();
      std::string m = conbuf;
      while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
      size_t nl = m.rfind('\n');
      m = nl == std::string::npos ? m : m.substr(nl + 1);
      size_t b = m.find_first_not_of(' ');
      throw DataError("", 0, "the engine stopped: " + (b == std::string::npos ? m : m.substr(b)));
    }
    conout.flush();
    conbuf.clear();
  };
  // 1 asks for frequencies, -1 lets the number of placed samples decide, and other values turn
  // them off.
  const bool freqs = o.frequencies == 1 ||
                     (o.frequencies == -1 && count(placed) <= freq_default_limit);
  oc.frequencies = freqs;

  // Distances and weights, unless the weights were given.
  std::vector<uint8_t> inwts(d.samples.size(), 0);
  // The weight stays text, so weights.csv shows the digits the trend engine reads, with no
  // rounding on the way through a number.
  struct WRow {
    uint32_t s, n;
    std::string text;
  };
  std::vector<WRow> wrows;
  if (!haveweights) {
    ts = clock::now();
    ticker.stage("distances");
    int64_t nloc = 0;
    {
      NewFile f(nat / "locations.txt");
      // Walks the ranks, so the file is in code order. Samples without a place are left out but
      // keep their codes, which leaves gaps in the sequence.
      for (uint32_t r = 0; r < cs.byrank.size(); ++r) {
        uint32_t s = cs.byrank[r];
        if (!placed[s]) continue;
        bool ex1, ex2;
        // x gets 10 characters and y 9. A sample counts once as rounded, even when both
        // coordinates had to give way.
        std::string xt = coordtext(d.loc[s].x, 10, ex1), yt = coordtext(d.loc[s].y, 9, ex2);
        if (!ex1 || !ex2) ++oc.coordinates_rounded;
        f.out.put(cs.code(s)), f.out.put(' '), f.out.put(xt), f.out.put(' '), f.out.put(yt);
        f.out.endl();
        ++nloc;
      }
      f.out.close();
    }
    // There cannot be more nearest samples than there are samples: 50 asked for among 12 located
    // ones becomes 12.
    oc.nearest = int(std::min<int64_t>(o.nearest, nloc));
    {
      tk::In loc;
      tk::Out dis;
      tk::openin_utf8(tk::utf8(nat / "locations.txt"), loc);
      if (!tk::openout_utf8(tk::utf8(nat / "distances.txt"), dis)) throw std::runtime_error("cannot create distances.txt");
      engine([&] { distances::compute(loc, conout, dis, oc.nearest, o.threads); });
    }
    info("distances " + plural(nloc, "sample", "samples") + ", " + std::to_string(oc.nearest) +
         " nearest each  " + secs(stage("distances", ts)));

    ts = clock::now();
    ticker.stage("weights");
    {
      NewFile f(nat / "training.txt");
      for (const auto& p : train) {
        f.out.put(cs.code(p.s)), f.out.put(' '), f.out.put(csp.code(p.sp)), f.out.endl();
      }
      f.out.close();
    }
    // Marks the samples that have training records; their number caps the neighbours, as the
    // number of located samples caps the nearest.
    std::vector<uint8_t> ts_(d.samples.size(), 0);
    for (const auto& p : train) ts_[p.s] = 1;
    int64_t ntrain = count(ts_);
    oc.neighbours = int(std::min<int64_t>(o.neighbours, ntrain));
    {
      tk::In trainf, dist;
      tk::Out sim, wt;
      tk::openin_utf8(tk::utf8(nat / "training.txt"), trainf);
      tk::openin_utf8(tk::utf8(nat / "distances.txt"), dist);
      if (!tk::openout_utf8(tk::utf8(nat / "similarity.txt"), sim) ||
          !tk::openout_utf8(tk::utf8(nat / "weights.txt"), wt))
        throw std::runtime_error("cannot create the weight files");
      engine([&] {
        try {
          // A capacity error is turned into a DataError here because engine() itself translates
          // only tk::Stopped.
          weights::compute(conout, trainf, dist, sim, wt, oc.neighbours);
        } catch (const weights::Limit& l) {
          throw DataError("", 0, std::string("the weights engine stopped: ") + l.text + " " +
                                     std::to_string(l.lim));
        }
      });
    }
    // The weights as written, read back by their words.
    {
      tk::In in;
      tk::openin_utf8(tk::utf8(nat / "weights.txt"), in);
      tk::Word a, b, c;
      for (;;) {
        // Reads to the end of the file and passes over lines that yield no entry.
        tk::Got g = tk::getd(in, a, b, c);
        if (g == tk::Got::end) break;
        if (g == tk::Got::none) continue;
        std::string_view sa = fullname(a), sb = fullname(b);
        int64_t ks = d.samples.find(sa), kn = d.samples.find(sb);
        if (ks < 0 || kn < 0) continue;  // the message line of no recognised neighbours
        std::string_view ct = trim(c.view());
        // Copied into a string because c is filled anew on the next round.
        wrows.push_back({uint32_t(ks), uint32_t(kn), std::string(ct)});
      }
    }
    info("weights   " + plural(ntrain, "sample", "samples") + ", " +
         std::to_string(oc.neighbours) + " neighbours each, " +
         plural(int64_t(wrows.size()), "weight", "weights") + "  " + secs(stage("weights", ts)));
  } else {
    NewFile f(nat / "weights.txt");
    for (const auto& w : d.wts) {
      f.out.put(cs.code(w.s)), f.out.put(' '), f.out.put(cs.code(w.n)), f.out.put(' ');
      // The weight is cut to the 9 characters of a field, and the same cut text goes into wrows,
      // so that the table and the engine's input agree.
      f.out.put(w.text.substr(0, 9)), f.out.endl();
      wrows.push_back({w.s, w.n, w.text.substr(0, 9)});
    }
    f.out.close();
  }
  for (const auto& w : wrows) inwts[w.s] = inwts[w.n] = 1;

  // Records of samples that the weights do not know are dropped; samples of the weights
  // without records are counted.
  {
    // The engine may give some located samples no weights, and their records go here. With given
    // weights the first filter used the same pairs, so nothing more is dropped and no record is
    // counted twice.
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
    // Goes by rank, so the names reported first are the first in byte order.
    for (uint32_t r = 0; r < cs.byrank.size(); ++r) {
      uint32_t s = cs.byrank[r];
      if (inwts[s] && !hasrec[s]) oc.weight_samples_without_records.add(d.samples.at(s));
    }
  }

  // The trend engine.
  ts = clock::now();
  ticker.stage("trend");
  {
    // Both filters kept the sorted order, so the file is in order of sample, species and period
    // code without another sort.
    NewFile f(nat / "occurrences.txt");
    for (const auto& r : d.occ) {
      f.out.put(cs.code(r.s)), f.out.put(' '), f.out.put(csp.code(r.sp)), f.out.put(' ');
      f.out.put(cp.code(r.p)), f.out.endl();
    }
    f.out.close();
  }
  // Depends on whether a list was given, not on whether a name was recognised, so the file may be
  // empty.
  if (d.exclude_given) {
    NewFile f(nat / "exclusions.txt");
    for (uint32_t k : excl) f.out.put(csp.code(k)), f.out.endl();
    f.out.close();
  }
  trend::Settings st;
  st.phi = phi, st.blim = blim;
  // Plain names, used both to open the files in the native folder and in the dialogue written to
  // the log.
  trend::Answers ans{"trend.log",   "occurrences.txt", "weights.txt", "",
                     "samples.txt", "frequencies.txt", "trends.txt"};
  if (d.exclude_given) ans.exc = "exclusions.txt";
  trend::Outcome to;
  struct Fac {
    std::string sp, tp;
    float tf, sd;
    int32_t cnt = 0, npos = 0, n098 = 0;  // samples with records, with a chance, at the cap
  };
  std::string trendbuf;  // the rows of trend.csv as the engine writes them, flags to come
  std::vector<Fac> facs;  // every row of the trend file, in its order
  {
    trend::Files fl;
    auto create = [&](tk::Out& f, const std::string& n) {
      if (!tk::openout_utf8(tk::utf8(nat / n), f)) throw std::runtime_error("cannot create " + n);
    };
    create(fl.log, ans.log);
    tk::openin_utf8(tk::utf8(nat / ans.occ), fl.occ);
    tk::openin_utf8(tk::utf8(nat / ans.wgt), fl.wgt);
    if (d.exclude_given) {
      tk::openin_utf8(tk::utf8(nat / ans.exc), fl.exc);
      // Has to come before compute(), which receives the exclusions through st.
      trend::readexcl(fl.exc, st.excl);
    }
    create(fl.stats, ans.stats);
    if (freqs) create(fl.freq, ans.freq);
    else fl.freq.discard();
    create(fl.trend, ans.trend);
    NewFile samples(tmp / "samples.csv"), effort(tmp / "effort.csv");
    tk::Out trendtxt{&trendbuf};
    std::unique_ptr<NewFile> freqf;
    if (freqs) freqf = std::make_unique<NewFile>(tmp / "frequencies.csv");
    samples.out.put("sample,no_spp,phi_in,alpha,wgt_n2,phi_out,spnum_in,spnum_out,iter\n");
    effort.out.put("sample,period,effort\n");
    if (freqf) freqf->out.put("sample,species,pres,freq,freq_1,sd_frq1,rank,rank_1\n");
    trend::Csv csv;
    // The engine works with codes; through this hook its CSV rows carry the full names.
    csv.name = fullname;
    csv.samples = &samples.out, csv.effort = &effort.out, csv.trend = &trendtxt;
    csv.freq = freqf ? &freqf->out : nullptr;
    // Adds one row per factor. counts() below fills in the last row added, so for each row the
    // engine has to call factor() first.
    csv.factor = [&](const tk::Word& sp, const tk::Word& tp, float f, float sd) {
      facs.push_back({std::string(fullname(sp)), std::string(fullname(tp)), f, sd});
    };
    csv.counts = [&](int32_t c, int32_t np, int32_t n98) {
      facs.back().cnt = c, facs.back().npos = np, facs.back().n098 = n98;
    };
    fl.csv = &csv;
    trend::logdialogue(fl.log, ans, st);
    tk::In noanswers{std::string_view()};
    tk::Con tcon{noanswers, conout};
    engine([&] { trend::compute(tcon, fl, st, &to); });
    samples.out.close(), effort.out.close();
    // Brings the remaining rows into trendbuf, which is split into lines further down.
    trendtxt.flush();
    if (freqf) freqf->out.close();
  }
  oc.samples = to.nsa, oc.species = to.nsp, oc.periods = to.ntp, oc.observations = to.nobs;
  oc.weights = to.nwt, oc.exclusions = to.nexcl;
  oc.haspct = to.haspct, oc.pct = to.pct, oc.target = phi, oc.beware = to.beware;
  info("trend     " + plural(to.nsa, "sample", "samples") + ", " +
       plural(to.nsp, "species", "species") + ", " + plural(to.ntp, "period", "periods") + ", " +
       plural(to.nobs, "record", "records") + "  " + secs(stage("trend", ts)));

  // The other result tables.
  ts = clock::now();
  ticker.stage("results");
  std::vector<std::string> plabels;  // the periods of the trend run, in order
  std::vector<double> px;            // their values on the slope's axis
  // Periods whose records were all dropped are left out, so that plabels matches the periods the
  // engine saw.
  std::vector<uint8_t> used(d.periods.size(), 0);
  for (const auto& r : d.occ) used[r.p] = 1;
  for (uint32_t r = 0; r < cp.byrank.size(); ++r) {
    uint32_t p = cp.byrank[r];
    if (!used[p]) continue;
    plabels.push_back(d.periods.at(p));
    // Numeric periods keep their distances: 1990, 2000 and 2015 are 10 and 15 apart. Other labels
    // are placed at 1, 2, 3, as the label has already been added when the size is taken.
    px.push_back(pnum ? double(pvalues[r]) : double(plabels.size()));
  }
  // The trend engine's numbers: samples by its sample number, periods as plabels.
  std::vector<int64_t> eidx(d.samples.size(), -1);
  {
    // Numbers the samples that have weights from 0 in code order: if the third of four has none,
    // the fourth gets 2. The others keep -1.
    int64_t next = 0;
    for (uint32_t r = 0; r < cs.byrank.size(); ++r)
      if (inwts[cs.byrank[r]]) eidx[cs.byrank[r]] = next++;
  }
  std::vector<int64_t> pidx(d.periods.size(), -1);
  for (uint32_t r = 0, k = 0; r < cp.byrank.size(); ++r)
    if (used[cp.byrank[r]]) pidx[cp.byrank[r]] = k++;
  std::vector<std::pair<uint32_t, uint32_t>> recs;  // (engine sample, period) of every record
  recs.reserve(d.occ.size());
  // A -1 would turn into a huge index in the cast to unsigned, so such records are held back.
  for (const auto& x : d.occ)
    if (eidx[x.s] >= 0 && pidx[x.p] >= 0) recs.emplace_back(uint32_t(eidx[x.s]), uint32_t(pidx[x.p]));
  const size_t ntp = plabels.size();
  std::vector<float> tfv(facs.size());
  for (size_t k = 0; k < facs.size(); ++k) tfv[k] = facs[k].tf;
  const std::vector<PeriodStats> pstats =
      period_stats(plabels, size_t(to.nsa), recs, to.sampef, to.benchmarks, tfv);
  // trend.csv: the engine's rows with their flags.
  std::vector<std::string> flagv(facs.size());
  {
    NewFile f(tmp / "trend.csv");
    f.out.put("species,period,tfactor,st_dev,count,spt,est,n_pos,n_098,flag\n");
    size_t b = 0;
    for (size_t k = 0; k < facs.size(); ++k) {
      const Fac& x = facs[k];
      // Rows come species by species, each with its ntp periods in order, so k % ntp is the
      // period: with 4 periods, row 9 is the second period of the third species. The test of ntp
      // avoids a remainder by zero.
      flagv[k] = flags({x.tf, x.sd, x.cnt, x.npos, x.n098}, ntp ? pstats[k % ntp].samples : 0,
                       o.min_records);
      // Walks the engine's text in step with facs, one line per factor. Running out of lines means
      // the two no longer match, and stopping keeps flags from landing on the wrong rows.
      size_t e = trendbuf.find('\n', b);
      if (e == std::string::npos) throw std::runtime_error("trend.csv: rows and factors differ");
      f.out.put(std::string_view(trendbuf).substr(b, e - b)), f.out.put(','), f.out.put(flagv[k]);
      f.out.endl();
      b = e + 1;
    }
    f.out.close();
    trendbuf = std::string();
  }
  {
    NewFile f(tmp / "periods.csv");
    write_periods(f.out, pstats);
    f.out.close();
  }
  oc.effort_warnings = effort_warnings(pstats);
  struct Trend {
    std::string species;
    Longterm lt;
  };
  std::vector<Trend> trends;
  {
    NewFile f(tmp / "longterm.csv");
    tk::Out& w = f.out;
    w.put("species,periods,slope,slope_se,slope_p,change,first,last,change_z,change_p,trend,"
          "records,periods_used\n");
    // A missing value leaves the field empty, while a NaN is written as NA, so readers can tell
    // the two apart. Others get six significant digits: 0.012345678 becomes 0.0123457.
    auto g6 = [&](const std::optional<double>& v) {
      if (!v) return;
      if (std::isnan(*v)) return w.put("NA");
      if (std::isinf(*v)) return w.put(*v > 0 ? "Inf" : "-Inf");
      char b[40];
      std::snprintf(b, sizeof b, "%.6g", *v);
      w.put(b);
    };
    // Takes one species, ntp rows, at a time. The condition shuts out an incomplete last group,
    // and ntp > 0 prevents a loop that never advances.
    for (size_t k = 0; ntp > 0 && k + ntp <= facs.size(); k += ntp) {
      std::vector<double> y(ntp), sd(ntp);
      std::vector<Cell> cells(ntp);
      std::vector<std::string> fl(ntp);
      for (size_t t = 0; t < ntp; ++t) {
        const Fac& x = facs[k + t];
        y[t] = x.tf, sd[t] = x.sd;
        cells[t] = {x.tf, x.sd, x.cnt, x.npos, x.n098};
        fl[t] = flagv[k + t];
      }
      Longterm lt = longterm(px, y, sd);
      // The category rests on the counts and flags of the periods as well as on the fit, so it is
      // decided after longterm() and stored before the row is written and the trend kept for the
      // summary.
      const Call c = call(lt, cells, fl, o.min_records);
      lt.trend = c.trend;
      (c.trend == "decrease"       ? oc.decrease
       : c.trend == "increase"     ? oc.increase
       : c.trend == "stable"       ? oc.stable
       : c.trend == "insufficient" ? oc.insufficient
                                   : oc.notrend)++;
      tk::csvname(w, facs[k].sp), w.put(','), tk::csvint(w, lt.periods), w.put(',');
      g6(lt.slope), w.put(','), g6(lt.slope_se), w.put(','), g6(lt.slope_p), w.put(',');
      g6(lt.change), w.put(','), tk::csvreal(w, lt.first, 3), w.put(',');
      tk::csvreal(w, lt.last, 3), w.put(','), g6(lt.change_z), w.put(','), g6(lt.change_p);
      w.put(','), w.put(lt.trend), w.put(','), tk::csvint(w, c.records), w.put(',');
      tk::csvint(w, c.periods_used), w.endl();
      trends.push_back({facs[k].sp, lt});
    }
    w.close();
  }
  {
    NewFile f(tmp / "weights.csv");
    f.out.put("sample,neighbour,weight\n");
    for (const auto& w : wrows) {
      tk::csvname(f.out, d.samples.at(w.s)), f.out.put(',');
      tk::csvname(f.out, d.samples.at(w.n)), f.out.put(','), f.out.put(w.text), f.out.endl();
    }
    f.out.close();
  }
  if (d.locations_given) {
    NewFile f(tmp / "locations.csv");
    f.out.put("sample,x,y\n");
    char b[40];
    for (uint32_t r = 0; r < cs.byrank.size(); ++r) {
      uint32_t s = cs.byrank[r];
      if (d.loc[s].line == 0) continue;
      tk::csvname(f.out, d.samples.at(s)), f.out.put(',');
      // The shortest text that reads back as the same number; unlike native/locations.txt, this
      // table has no field width to respect.
      auto e = std::to_chars(b, b + sizeof b, d.loc[s].x);
      f.out.put(std::string_view(b, size_t(e.ptr - b))), f.out.put(',');
      e = std::to_chars(b, b + sizeof b, d.loc[s].y);
      f.out.put(std::string_view(b, size_t(e.ptr - b))), f.out.endl();
    }
    f.out.close();
  }
  {
    NewFile f(nat / "codes.csv");
    f.out.put("kind,code,name\n");
    auto put = [&](const char* kind, const Codes& c, const Pool& p) {
      // Lists the codes in ascending order, so a name in the native files can be looked up by its
      // position.
      for (uint32_t r = 0; r < c.byrank.size(); ++r) {
        f.out.put(kind), f.out.put(','), f.out.put(c.code(c.byrank[r])), f.out.put(',');
        tk::csvname(f.out, p.at(c.byrank[r])), f.out.endl();
      }
    };
    put("sample", cs, d.samples);
    put("species", csp, d.species);
    put("period", cp, d.periods);
    f.out.close();
  }
  stage("results", ts);
  // Taken here because run.json holds it, so hashing the inputs and writing the report page are
  // not included.
  oc.seconds = std::chrono::duration<double>(clock::now() - t0).count();

  // run.json.
  {
    using nlohmann::ordered_json;
    // The ordered type writes the keys in the order in which they are set here.
    ordered_json j;
    j["tool"] = "tfactor";
    j["version"] = version();
    j["command"] = "run";
    j["argv"] = o.argv;
    char when[32];
    // gmtime gives UTC, which is what the closing Z states.
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&started));
    j["started"] = when;
    j["seconds"] = std::round(oc.seconds * 1000) / 1000;
    ordered_json se;
    se["phi"] = jfloat(phi), se["benchmark"] = jfloat(blim);
    se["nearest"] = o.nearest, se["neighbours"] = o.neighbours;
    // The values after capping, which can be lower than the ones asked for above.
    se["nearest_used"] = oc.nearest, se["neighbours_used"] = oc.neighbours;
    se["threads"] = o.threads, se["frequencies"] = freqs, se["min_records"] = o.min_records;
    se["columns"] = {{"sample", o.sample_col}, {"species", o.species_col},
                     {"period", o.period_col}, {"x", o.x_col}, {"y", o.y_col}};
    j["settings"] = se;
    // A frame handed over in memory has a name but no file to measure, so size and hash are null.
    // An input that was not given is null as a whole, and a file is read again in full for its
    // hash.
    auto input = [&](const std::string& path, const Frame* f) -> ordered_json {
      if (f) return ordered_json{{"name", f->name}, {"bytes", nullptr}, {"sha256", nullptr}};
      if (path.empty()) return nullptr;
      int64_t bytes = 0;
      std::string h = sha256(path, bytes);
      return ordered_json{{"name", path}, {"bytes", bytes}, {"sha256", h}};
    };
    j["inputs"] = {{"occurrences", input(o.occurrences, fr.occurrences)},
                   {"locations", input(o.locations, fr.locations)},
                   {"training", input(o.training, fr.training)},
                   {"weights", input(o.weights, fr.weights)},
                   {"exclude", fr.exclude ? ordered_json{{"name", "exclude"}, {"bytes", nullptr},
                                                         {"sha256", nullptr}}
                                          : input(o.exclude, nullptr)}};
    j["periods_numeric"] = pnum;
    j["periods"] = plabels;
    j["numbers"] = {{"samples", oc.samples},         {"species", oc.species},
                    {"periods", oc.periods},         {"observations", oc.observations},
                    {"weights", oc.weights},         {"exclusions", oc.exclusions}};
    auto few = [](const Few& f) { return ordered_json{{"count", f.count}, {"first", f.first}}; };
    j["cleaning"] = {{"occurrence_records", oc.occ_records},
                     {"repeated_records", oc.repeated_records},
                     {"training_records", oc.train_records},
                     {"repeated_training", oc.repeated_training},
                     {"samples_without_location", few(oc.samples_without_location)},
                     {"records_without_location", oc.records_without_location},
                     {"training_without_location", oc.training_without_location},
                     {"records_without_weights", few(oc.records_without_weights)},
                     {"weight_samples_without_records", few(oc.weight_samples_without_records)},
                     {"unknown_exclusions", few(oc.unknown_exclusions)},
                     {"coordinates_rounded", oc.coordinates_rounded}};
    // Must precede the "phi" entry, which stores the text as advice; the summary prints the same
    // text.
    if (oc.haspct && oc.beware) oc.phi_warning = phi_warning(oc.pct, phi);
    j["phi"] = {{"percentile", oc.haspct ? ordered_json(jfloat(oc.pct)) : ordered_json(nullptr)},
                {"target", jfloat(phi)},
                {"warning", oc.beware},
                {"advice", oc.phi_warning}};
    j["trends"] = {{"decrease", oc.decrease},         {"stable", oc.stable},
                   {"increase", oc.increase},         {"insufficient", oc.insufficient},
                   {"no_trend", oc.notrend}};
    j["effort_warnings"] = oc.effort_warnings;
    ordered_json stg = ordered_json::array();
    for (size_t k = 0; k < oc.stages.size(); ++k)
      stg.push_back({{"name", oc.stages[k].first},
                     {"seconds", std::round(oc.stages[k].second * 1000) / 1000},
                     {"peak_mb", std::round(oc.stage_peaks[k])}});
    j["stages"] = stg;
    NewFile f(tmp / "run.json");
    f.out.put(j.dump(2)), f.out.endl();
    f.out.close();
  }
  // Comes after the tables and run.json are closed, and before the rename, so a failure here still
  // leaves no results folder behind.
  write_report(tk::utf8(tmp));

  // Into place.
  if (fs::exists(out)) fs::remove(out);
  fs::rename(tmp, out);
  // Set only after the rename has succeeded; if it throws, the temporary folder is still cleaned
  // up.
  cleanup.keep = true;

  // The summary.
  info("");
  info("Actual numbers: " + plural(oc.samples, "sample", "samples") + ", " +
       plural(oc.species, "species", "species") + ", " + plural(oc.periods, "period", "periods") +
       ", " + plural(oc.observations, "record", "records") + ", " +
       plural(oc.weights, "weight", "weights") + ", " +
       plural(oc.exclusions, "benchmark exclusion", "benchmark exclusions"));
  // The count and the first names; `more` when further names were not kept.
  auto fewtext = [](const Few& f, bool more) {
    // A count of 7 with the names a and b gives "7 (a, b, ...)" when `more` is set, and just "7"
    // when no names were kept.
    std::string s = std::to_string(f.count);
    if (f.first.empty()) return s;
    s += " (";
    for (size_t k = 0; k < f.first.size(); ++k) s += (k ? ", " : "") + f.first[k];
    if (more) s += ", ...";
    return s + ")";
  };
  auto names = [&](const Few& f) { return fewtext(f, f.count > int64_t(f.first.size())); };
  info("Cleaning: " + std::to_string(oc.repeated_records) + " repeated records counted once" +
       (d.training_given ? ", " + std::to_string(oc.repeated_training) + " repeated training pairs" : std::string()));
  if (oc.samples_without_location.count)
    info("  samples without a location: " + names(oc.samples_without_location) + ", " +
         plural(oc.records_without_location, "record", "records") + " dropped");
  if (oc.training_without_location)
    info("  training records without a location: " + std::to_string(oc.training_without_location));
  // This count is of records but the names are samples, so comparing the two would not show
  // whether names are missing; a list of five or more is taken as the sign instead.
  if (oc.records_without_weights.count)
    info("  records of samples without weights, dropped: " +
         fewtext(oc.records_without_weights, oc.records_without_weights.first.size() >= 5));
  if (oc.weight_samples_without_records.count)
    info("  samples in the weights without records: " + names(oc.weight_samples_without_records));
  if (oc.unknown_exclusions.count)
    info("  exclusions that name no species: " + names(oc.unknown_exclusions));
  if (oc.coordinates_rounded)
    info("  coordinates rounded to fit the distance engine's fields: " +
         std::to_string(oc.coordinates_rounded));
  if (!freqs) info("Frequencies not written (more than 20000 samples; --frequencies writes them)");
  if (oc.haspct) {
    char b[160];
    std::snprintf(b, sizeof b, "98.5 percentile of input phi %.2f, target %.2f", double(oc.pct),
                  double(phi));
    info(std::string(b));
    if (!oc.phi_warning.empty()) info(oc.phi_warning);
  }
  for (const std::string& w : oc.effort_warnings) info(w);
  info("Long-term trends: " + std::to_string(oc.decrease) + " decreasing, " +
       std::to_string(oc.stable) + " stable, " + std::to_string(oc.increase) + " increasing, " +
       std::to_string(oc.insufficient) + " insufficient data" +
       (oc.notrend ? ", " + std::to_string(oc.notrend) + " without a trend" : std::string()));
  // Selects by the trend category and sorts by signed slope, the most negative first for declines
  // and the largest first for increases. The slope is dereferenced unchecked, so a species called
  // increase or decrease must have one.
  auto steep = [&](bool down) {
    std::vector<const Trend*> v;
    for (const auto& t : trends)
      if (t.lt.trend == (down ? "decrease" : "increase")) v.push_back(&t);
    std::sort(v.begin(), v.end(), [&](const Trend* a, const Trend* b) {
      return down ? *a->lt.slope < *b->lt.slope : *a->lt.slope > *b->lt.slope;
    });
    if (v.size() > 5) v.resize(5);
    std::string s = down ? "Steepest significant declines:" : "Steepest significant increases:";
    if (v.empty()) s += " none";
    for (const Trend* t : v) {
      char b[64];
      // The p-value may be missing, and is then printed as a NaN.
      std::snprintf(b, sizeof b, " (slope %+.3g, p %.2g)", *t->lt.slope, t->lt.slope_p.value_or(NAN));
      s += "\n  " + t->species + b;
    }
    return s;
  };
  info(steep(true));
  info(steep(false));
  if (oc.insufficient)
    info("  (" + plural(oc.insufficient, "species", "species") +
         " with insufficient data left out of these lists)");
  info("Results in " + tk::utf8(out) + " (open " + tk::utf8(out / "report.html") + ")  " +
       secs(oc.seconds));
  return oc;
}

}  // namespace tf
