// exactgen: writes one random case of the differential check into an empty folder: the
// input files, the answers of every program run, the list of runs (`steps`, one line
// "program answer-file" per run, in order) and a one-line summary (`what`).
//
//   exactgen <folder> <seed> [<capacities>]
//
// The capacities are those of the builds that the case is for, ten numbers separated by
// commas: quendira samples; toribald samples, species, records; velmoran samples, species,
// periods, observations, weights, exclusions (default: the programs' values). A case either
// runs the whole chain, or one program alone on files made for it (distance files and weight
// files that the chain would never write), or one program at one of its limits.
#include "bench/gen.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The capacities of the builds.
struct Caps {
  long q = 400000;                       // quendira: samples
  long ts = 4000, tsp = 10000;           // toribald: samples, species
  long tr = 5000000;                     // toribald: lines of each input file
  long vs = 4000, vsp = 2000, vt = 100;  // velmoran: samples, species, periods
  long vo = 2000000, vw = 500000;        // velmoran: observations, weight lines
  long vx = 2000;                        // velmoran: exclusion names read
};

// Text of a file as lines; written with line feeds, sometimes CR LF, sometimes without
// the last line break.
struct Lines {
  std::vector<std::string> l;
  void add(std::string s) { l.push_back(std::move(s)); }
};

class Case {
 public:
  Case(std::string dir, uint64_t seed, Caps caps) : r(seed), caps(caps), dir_(std::move(dir)) {}

  gen::Rng r;
  Caps caps;
  std::string what;  // the one-line summary

  double u() { return r.unit(); }
  bool p(double x) { return u() < x; }
  long in(long lo, long hi) { return lo + long(r.below(uint64_t(hi - lo + 1))); }  // [lo, hi]
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[r.below(v.size())];
  }
  // A size from 0 to hi, mostly small: the cost of the literal build grows fast with it.
  long size(long hi) {
    double x = u();
    long s = x < 0.06   ? in(0, 2)
             : x < 0.5  ? in(3, 40)
             : x < 0.8  ? in(40, 250)
             : x < 0.95 ? in(250, 1000)
                        : in(1000, 2500);
    return std::min(s, hi);
  }

  void write(const std::string& name, const std::string& text) {
    std::ofstream f(dir_ + "/" + name, std::ios::binary);
    f << text;
  }
  // A file of lines, with the line ends of the case's choice.
  void write(const std::string& name, const Lines& t) {
    std::string s;
    bool crlf = p(0.08), noeol = p(0.1);
    for (size_t k = 0; k < t.l.size(); ++k) {
      s += t.l[k];
      if (k + 1 < t.l.size() || !noeol) s += crlf || p(0.01) ? "\r\n" : "\n";
    }
    write(name, s);
  }
  // One program run with its answers.
  void run(const std::string& prog, std::string answers) {
    if (p(0.03)) answers.resize(size_t(in(0, long(answers.size()))));  // the console ends early
    std::string name = std::to_string(++runs_) + "." + prog + ".ans";
    write(name, answers);
    steps_ += prog + " " + name + "\n";
  }
  void finish() {
    write("steps", steps_);
    write("what", what + "\n");
  }

  // ---- names -------------------------------------------------------------------------

  // Name k of a pool led by `lead`: mostly short, some of 9, 10 and 11 characters (cut to
  // 10, two 11-character names may become one), some with awkward bytes.
  std::string name(char lead, long k, int style) {
    static const char dig[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string d;
    do d.insert(d.begin(), dig[k % 36]), k /= 36;
    while (k > 0);
    int len = 0;
    switch (style) {
      case 0:
        len = 0;
        break;
      case 1:
        len = 9;
        break;
      case 2:
        len = 10;
        break;
      case 3:
        len = 11;
        break;
      default: {
        double x = u();
        len = x < 0.6 ? 0 : x < 0.75 ? 9 : x < 0.9 ? 10 : 11;
      }
    }
    std::string s(1, lead);
    if (len > int(d.size()) + 1) s += std::string(size_t(len) - d.size() - 1, p(0.5) ? 'x' : '_');
    s += d;
    if (p(0.03)) s[0] = char(std::tolower(lead));
    if (p(0.015)) s[size_t(in(0, long(s.size()) - 1))] = p(0.5) ? '\xe9' : '\x80';
    if (p(0.005)) s.insert(s.begin() + in(1, long(s.size())), '\t');
    return s;
  }
  std::vector<std::string> pool(char lead, long n) {
    int style = int(in(0, 5));
    std::vector<std::string> v;
    for (long k = 0; k < n; ++k) v.push_back(name(lead, k, style));
    return v;
  }

  // ---- numbers -----------------------------------------------------------------------

  // A word for the value v in one of the usual ways of writing it.
  std::string num(double v) {
    char b[64];
    double x = u();
    if (x < 0.4 && v == std::floor(v) && std::fabs(v) < 1e9)
      std::snprintf(b, sizeof b, "%.0f", v);
    else if (x < 0.75)
      std::snprintf(b, sizeof b, "%.1f", v);
    else if (x < 0.9)
      std::snprintf(b, sizeof b, "%.3f", v);
    else if (x < 0.97)
      std::snprintf(b, sizeof b, "%.3g", v);
    else
      std::snprintf(b, sizeof b, "%.2E", v);
    return b;
  }
  // Words that are awkward as numbers: infinite, signed zero, tiny, no number at all,
  // a comma, an exponent without point, ten digits, a third word cut to nine characters.
  std::string oddnum() {
    static const std::vector<std::string> v = {
        "1.E99", "-1.E99", "-0",         "-0.0",        "1.E-45", "abc",     "12,5",
        "1E3",   "+7",     "1234567890", "1234567.891", "3.4E38", "-3.4E38", "0.5",
        ".",     "-",      "1.5E3",      "9999999",     "2.5E-8", "1.E39"};
    return pick(v);
  }

  // ---- junk lines ----------------------------------------------------------------------

  // A line that sets no words or otherwise tests the reader (a and b: two words).
  std::string junk(const std::string& a, const std::string& b) {
    auto at80 = [](std::string head, const std::string& w) {  // w ends in column 80
      if (head.size() + 1 + w.size() < 80) head += std::string(80 - head.size() - w.size(), ' ');
      return head + w;
    };
    switch (in(0, 9)) {
      case 0:
        return "";
      case 1:
        return "    ";
      case 2:
        return a;
      case 3:
        return a + "\t" + b;
      case 4:
        return at80(a, b);  // the second token reaches column 80
      case 5:
        return at80(a + " " + b, "third");  // the third token does
      case 6:
        return "Sample East North";
      case 7:
        return "  " + a + "   " + b + "   extra words here";
      case 8:
        return a + std::string(78, ' ') + b;  // the second token is past column 80
      default:
        return std::string(100, 'z');
    }
  }

  // ---- answers -----------------------------------------------------------------------

  // The answer lines that name an existing input file: sometimes after names that fail.
  std::string inname(const std::string& f) {
    std::string s;
    if (p(0.1)) s += "nosuchfile\n";
    if (p(0.05)) s += "\n";
    if (p(0.04)) s += "afolder\n";
    if (p(0.04)) s += " " + f + "\n";
    if (p(0.05) && f.size() < 20) return s + f + std::string(20 - f.size(), ' ') + "ignored\n";
    return s + f + "\n";
  }
  // The answer lines that name a new output file: sometimes after names that exist.
  std::string outname(const std::string& f, const std::string& existing) {
    std::string s;
    if (p(0.1)) s += existing + "\n";
    if (p(0.05)) s += "\n";
    if (p(0.03)) s += "afolder\n";
    if (p(0.03)) s += "nofolder/x\n";
    return s + f + "\n";
  }
  // The number of neighbours for n samples, in any of the ways it can be typed.
  std::string neigh(long n) {
    long k;
    double x = u();
    if (x < 0.25)
      k = in(1, 8);
    else if (x < 0.4)
      k = std::max<long>(1, n / 8 + in(-1, 1));
    else if (x < 0.5)
      k = n <= 400 ? n + in(-1, 3) : in(100, 200);  // every sample's whole list
    else if (x < 0.85)
      k = in(5, 60);
    else
      k = in(60, 200);
    std::string v = std::to_string(k);
    switch (in(0, 24)) {
      case 0:
        return "\n  \n" + v + "\n";
      case 1:
        return "  " + v + " extra\n";
      case 2:
        return ",\n";
      case 3:
        return "/\n";
      case 4:
        return "-3\n";
      case 5:
        return "0\n";
      case 6:
        return "1.5\n";
      case 7:
        return "99999999999\n";
      case 8:
        return "+" + v + "\n";
      case 9:
        return v + ",7\n";
      case 10:
        return "x\n";
      default:
        return v + "\n";
    }
  }
  // The closing pause.
  std::string pause() { return p(0.05) ? "" : p(0.1) ? "x\n" : "\n"; }
  // Target phi or benchmark limit: a few tries, some refused.
  std::string setting(bool phi) {
    static const std::vector<std::string> any = {
        "", "", "", "abc", "0,6", "74", "0.97", "1", "0.05", "-0.6", "1E-1", " 0.6 ", "0.6.1"};
    // High targets leave some neighbourhoods short of the target after every pass.
    static const std::vector<std::string> phis = {"0.6", "0.5", "0.95", "0.8",  "0.74",
                                                  "0.9", ".55", "0.93", "0.94", "0.95"};
    static const std::vector<std::string> blims = {"0.08", "0.5", "0.3", "0.2", "0.1", "0.45"};
    std::string s;
    int tries = int(in(0, 2));
    for (int t = 0; t < tries; ++t) s += pick(any) + "\n";
    return s + (p(0.3) ? std::string() : pick(phi ? phis : blims)) + "\n";
  }

  // ---- files ---------------------------------------------------------------------------

  // A location file for the sample names: places in one of several layouts.
  Lines locations(const std::vector<std::string>& names) {
    Lines t;
    long n = long(names.size());
    int layout = int(in(0, 7));
    double step = pick(std::vector<double>{1, 2, 10, 100, 1000, 0.5, 7});
    long side = std::max<long>(1, long(std::sqrt(double(std::max<long>(n, 1)))) + in(-1, 2));
    double spread = pick(std::vector<double>{10, 1000, 1e5, 1e6, 3e7});
    std::vector<std::pair<double, double>> centres;
    for (int c = 0; c < 1 + in(0, 5); ++c) centres.push_back({u() * spread, u() * spread});
    double odd = pick(std::vector<double>{0, 0, 0.002, 0.02});
    for (long k = 0; k < n; ++k) {
      double x = 0, y = 0;
      switch (layout) {
        case 0:
          x = step * double(k % side), y = step * double(k / side);
          break;  // grid
        case 1:
          x = std::floor(u() * spread * 10) / 10, y = std::floor(u() * spread * 10) / 10;
          break;
        case 2: {  // clusters, often at one place
          auto c = pick(centres);
          x = c.first + (p(0.3) ? 0 : std::floor(u() * 20)),
          y = c.second + (p(0.3) ? 0 : std::floor(u() * 20));
          break;
        }
        case 3:
          x = double(in(0, 20)) + (p(0.5) ? 0.5 : 0), y = double(in(0, 20));
          break;  // halves
        case 4:
          x = 16777216.0 + double(in(-3, 3)), y = double(in(0, 3));
          break;  // 32-bit rounding
        case 5:
          x = (p(0.5) ? 1 : -1) * u() * 3.4e38, y = u() * 1e38;
          break;  // overflowing gaps
        case 6:
          x = 5, y = 5;
          break;  // one place
        default:
          x = double(in(0, 3)) * 33333.3, y = double(in(0, 3)) * 50000;
          break;  // wide distances
      }
      std::string xs = num(x), ys = num(y);
      if (p(odd)) xs = oddnum();
      if (p(odd)) ys = oddnum();
      std::string line = (p(0.05) ? "  " : "") + names[k] + (p(0.1) ? "   " : " ") + xs;
      if (!p(0.01)) line += " " + ys;
      if (p(0.02)) line += " and more";
      t.add(line);
      if (p(0.03)) t.add(names[k] + " " + num(x + 1) + " " + num(y));  // given twice
      if (p(0.01)) t.add(junk(names[k], xs));
    }
    if (layout == 5 || p(0.2))
      std::shuffle(t.l.begin(), t.l.end(), std::minstd_rand(unsigned(r.next())));
    return t;
  }

  // A training set: every sample's species, some species common and some rare.
  Lines training(const std::vector<std::string>& samples, const std::vector<std::string>& species) {
    Lines t;
    if (species.empty()) return t;
    long rich = in(1, std::max<long>(1, std::min<long>(long(species.size()), 60)));
    for (const std::string& s : samples) {
      if (p(0.05)) continue;  // a sample without species
      long k = in(0, rich);
      for (long q = 0; q < k; ++q) {
        size_t j = size_t(double(species.size()) * u() * u());
        std::string line = s + " " + species[j];
        if (p(0.1))
          line += " " + pick(std::vector<std::string>{"1996", "x", "999999999999", "a b"});
        t.add(line);
        if (p(0.04)) t.add(line);  // a repeated line
      }
      if (p(0.01)) t.add(junk(s, species[0]));
    }
    if (p(0.5)) std::shuffle(t.l.begin(), t.l.end(), std::minstd_rand(unsigned(r.next())));
    return t;
  }

  // A distance file as the weights program may meet it: ranks of neighbours, in the
  // distance program's columns or loose, with odd ranks, unknown names and repeated pairs.
  Lines distfile(const std::vector<std::string>& samples, const std::vector<std::string>& extra) {
    Lines t;
    long k = in(1, 40);
    bool cols = p(0.6);
    for (const std::string& s : samples) {
      if (p(0.05)) continue;
      long m = std::min<long>(k, long(samples.size()));
      for (long q = 1; q <= m; ++q) {
        std::string nb = q == 1 && p(0.8)            ? s
                         : p(0.05) && !extra.empty() ? pick(extra)
                                                     : pick(samples);
        std::string rank = std::to_string(q);
        if (p(0.03))
          rank = pick(std::vector<std::string>{"abc", "-3", "0", "1.E39", "2.5", "99999999999",
                                               "1.E99", "-2.7", ""});
        char b[128];
        if (cols && rank.size() <= 5)
          std::snprintf(b, sizeof b, "%-10s%-10s%5s %6ld.", s.c_str(), nb.c_str(), rank.c_str(),
                        q * 10);
        else
          std::snprintf(b, sizeof b, "%s %s %s", s.c_str(), nb.c_str(), rank.c_str());
        t.add(b);
        if (p(0.02)) t.add(b);  // a pair listed twice
      }
    }
    if (p(0.05)) t.add(junk(samples.empty() ? "A" : samples[0], "B"));
    return t;
  }

  // A weight file as the trend program may meet it: odd weights, samples only named as
  // neighbours, lines repeated, extra columns or none.
  Lines weightfile(const std::vector<std::string>& samples) {
    Lines t;
    if (samples.empty()) return t;
    long k = in(1, 30);
    double oddw = pick(std::vector<double>{0, 0, 0.01, 0.05, 0.3});
    bool cols = p(0.5);
    for (const std::string& s : samples) {
      if (p(0.08)) continue;  // a sample that is only somebody's neighbour
      long m = in(0, k);
      for (long q = 0; q < m; ++q) {
        const std::string& nb = q == 0 && p(0.8) ? s : pick(samples);
        std::string w;
        double x = u();
        if (p(oddw))
          w = pick(std::vector<std::string>{"1.E39", "-1.E39", "-0.5", "1.E-45", "12,5", "abc", "0",
                                            "-0", "3.4E38", "1.E-30", "0.00005", "", "1E3",
                                            "2.5E9"});
        else if (x < 0.2)
          w = "1.0000";
        else {
          char b[32];
          std::snprintf(b, sizeof b, "%.4f", u() * u());
          w = b;
        }
        char b[160];
        if (cols)
          std::snprintf(b, sizeof b, "%-10s%-10s%7s 0.9000 0.8000    30    60", s.c_str(),
                        nb.c_str(), w.c_str());
        else
          std::snprintf(b, sizeof b, "%s %s %s", s.c_str(), nb.c_str(), w.c_str());
        t.add(b);
        if (p(0.02)) t.add(b);
      }
      if (p(0.01)) t.add(junk(s, s));
    }
    if (p(0.3)) std::shuffle(t.l.begin(), t.l.end(), std::minstd_rand(unsigned(r.next())));
    return t;
  }

  // Period labels: years, numbers of one and two digits (ordered as text), long labels
  // cut to 9 characters.
  std::vector<std::string> periods(long n) {
    std::vector<std::string> v;
    int style = int(in(0, 3));
    for (long k = 0; k < n; ++k) {
      if (style == 0)
        v.push_back(std::to_string(1990 + k));
      else if (style == 1)
        v.push_back(std::to_string(k + 1));
      else if (style == 2)
        v.push_back("P" + std::to_string(k));
      else
        v.push_back("1996-01-" + std::to_string(10 + k));  // the ninth character decides
    }
    return v;
  }

  // An occurrence file: records of samples (some that the weights do not name), species
  // and periods.
  Lines occurrences(const std::vector<std::string>& samples,
                    const std::vector<std::string>& unknown,
                    const std::vector<std::string>& species, const std::vector<std::string>& per) {
    Lines t;
    if (species.empty() || per.empty()) return t;
    long rich = in(1, std::max<long>(1, std::min<long>(long(species.size()), 40)));
    double seen = u();  // how often a species is found at a visit
    for (const std::string& s : samples) {
      if (p(0.1)) continue;
      long k = in(0, rich);
      for (long q = 0; q < k; ++q) {
        size_t j = size_t(double(species.size()) * u() * u());
        for (const std::string& tp : per) {
          if (!p(seen)) continue;
          std::string line = s + " " + species[j] + " " + tp;
          t.add(line);
          if (p(0.02)) t.add(line);
        }
      }
      if (!unknown.empty() && p(0.05)) t.add(pick(unknown) + " " + species[0] + " " + per[0]);
      if (p(0.01)) t.add(junk(s, species[0]));
    }
    if (p(0.5)) std::shuffle(t.l.begin(), t.l.end(), std::minstd_rand(unsigned(r.next())));
    return t;
  }

  // An exclusion list: species names as they stand, some after blanks, blank lines, names
  // that are no species.
  Lines exclusions(const std::vector<std::string>& species) {
    Lines t;
    long n = in(0, 12);
    for (long k = 0; k < n && !species.empty(); ++k) {
      double x = u();
      if (x < 0.7)
        t.add(pick(species));
      else if (x < 0.8)
        t.add("  " + pick(species));
      else if (x < 0.9)
        t.add("");
      else
        t.add(pick(species) + "extra");
    }
    return t;
  }

  // ---- the runs --------------------------------------------------------------------------

  std::string qanswers(const std::string& loc, const std::string& dist, long n) {
    return inname(loc) + outname(dist, loc) + neigh(n) + pause();
  }
  std::string tanswers(const std::string& train, const std::string& dist, long n) {
    return inname(train) + inname(dist) + outname("sim.txt", train) + outname("wt.txt", dist) +
           neigh(n) + pause();
  }
  std::string vanswers(const std::string& occ, const std::string& wt, bool excl) {
    std::string s = outname("log.txt", wt) + inname(occ) + inname(wt);
    if (excl) {
      if (p(0.1)) s += "noexclusions\n";
      s += "excl.txt\n";
    } else {
      s += p(0.1) ? "   \n" : "\n";
    }
    return s + outname("stats.txt", occ) + outname("freq.txt", "log.txt") +
           outname("trend.txt", wt) + setting(true) + setting(false) + pause();
  }

  // A folder, for the answers that name one.
  void folder(const std::string& name) { ::mkdir((dir_ + "/" + name).c_str(), 0755); }

 private:
  std::string dir_, steps_;
  int runs_ = 0;  // runs so far
};

// The whole chain: locations, training set and occurrences of one set of samples.
void chain(Case& c) {
  long n = c.size(c.p(0.05) ? c.caps.vs : std::min({c.caps.q, c.caps.ts, c.caps.vs}));
  long nsp = std::max<long>(1, std::min<long>(c.caps.vsp, n > 1000 ? c.in(1, 60) : c.in(1, 150)));
  long ntp = std::max<long>(1, std::min<long>(c.caps.vt, n > 1000 ? c.in(1, 4) : c.in(1, 10)));
  auto sa = c.pool('S', n), sp = c.pool('A', nsp), tp = c.periods(ntp);
  c.write("loc.txt", c.locations(sa));
  c.write("train.txt", c.training(sa, sp));
  std::vector<std::string> unknown = c.pool('U', 3);
  c.write("occ.txt", c.occurrences(sa, unknown, sp, tp));
  bool excl = c.p(0.4);
  if (excl) c.write("excl.txt", c.exclusions(sp));
  c.run("quendira", c.qanswers("loc.txt", "dist.txt", n));
  c.run("toribald", c.tanswers("train.txt", "dist.txt", n));
  c.run("velmoran", c.vanswers("occ.txt", "wt.txt", excl));
  c.what = "chain, " + std::to_string(n) + " samples, " + std::to_string(nsp) + " species, " +
           std::to_string(ntp) + " periods";
}

void quendira(Case& c) {
  long n = c.size(std::min<long>(c.caps.q, 3000));
  auto sa = c.pool('S', n);
  c.write("loc.txt", c.locations(sa));
  c.run("quendira", c.qanswers("loc.txt", "dist.txt", n));
  c.what = "quendira, " + std::to_string(n) + " samples";
}

void toribald(Case& c) {
  long n = c.size(c.caps.ts);
  long nsp = std::max<long>(1, std::min<long>(c.caps.tsp, c.in(1, 300)));
  auto sa = c.pool('S', n), sp = c.pool('A', nsp), extra = c.pool('Q', 4);
  std::vector<std::string> train = sa;
  if (c.p(0.2))
    train.resize(train.size() / 2);  // samples of the distance file that have no species
  c.write("train.txt", c.training(train, sp));
  c.write("dist.txt", c.distfile(sa, extra));
  c.run("toribald", c.tanswers("train.txt", "dist.txt", n));
  c.what = "toribald, " + std::to_string(n) + " samples, " + std::to_string(nsp) + " species";
}

void velmoran(Case& c) {
  long n = c.size(c.caps.vs);
  long nsp = std::max<long>(1, std::min<long>(c.caps.vsp, n > 1000 ? c.in(1, 50) : c.in(1, 150)));
  long ntp = std::max<long>(1, std::min<long>(c.caps.vt, n > 1000 ? c.in(1, 4) : c.in(1, 12)));
  auto sa = c.pool('S', n), sp = c.pool('A', nsp), tp = c.periods(ntp), unknown = c.pool('U', 4);
  c.write("wt.txt", c.weightfile(sa));
  c.write("occ.txt", c.occurrences(sa, unknown, sp, tp));
  bool excl = c.p(0.4);
  if (excl) c.write("excl.txt", c.exclusions(sp));
  c.run("velmoran", c.vanswers("occ.txt", "wt.txt", excl));
  c.what = "velmoran, " + std::to_string(n) + " samples, " + std::to_string(nsp) + " species, " +
           std::to_string(ntp) + " periods";
}

// One program at one of its limits: the capacity itself or one more. Only the limits that
// the literal build reaches in a few seconds are chosen.
void limit(Case& c) {
  const long more = c.in(0, 1);
  std::vector<int> kinds;
  if (c.caps.q <= 5000) kinds.push_back(0);
  if (c.caps.ts <= 5000) kinds.push_back(1);
  if (c.caps.tsp <= 12000) kinds.push_back(2);
  if (c.caps.tr <= 100000) kinds.push_back(3), kinds.push_back(4);
  if (c.caps.vs <= 5000) kinds.push_back(5);
  if (c.caps.vsp <= 2500) kinds.push_back(6);
  if (c.caps.vt <= 200) kinds.push_back(7);
  if (c.caps.vo <= 100000) kinds.push_back(8);
  if (c.caps.vw <= 100000 || more) kinds.push_back(9);
  if (c.caps.vx <= 5000) kinds.push_back(10);
  int k = c.pick(kinds);
  auto lines = [](const std::vector<std::string>& v) {
    Lines t;
    for (auto& s : v) t.add(s);
    return t;
  };
  std::string lim = more ? " + 1" : "";
  switch (k) {
    case 0: {
      long n = c.caps.q + more;
      auto sa = c.pool('S', n);
      Lines t = c.locations(sa);
      c.write("loc.txt", t);
      c.run("quendira", c.qanswers("loc.txt", "dist.txt", c.in(1, 3)));
      c.what = "quendira at its sample limit" + lim;
      break;
    }
    case 1:
    case 2:
    case 3:
    case 4: {
      long ns = k == 1 ? c.caps.ts + more : c.in(1, 30),
           nsp = k == 2 ? c.caps.tsp + more : c.in(1, 20);
      auto sa = c.pool('S', ns), sp = c.pool('A', nsp);
      std::vector<std::string> tr;
      for (long q = 0; q < std::max(ns, nsp); ++q)
        tr.push_back(sa[size_t(q % ns)] + " " + sp[size_t(q % nsp)]);
      if (k == 3)
        while (long(tr.size()) < c.caps.tr + more) tr.push_back(c.pick(sa) + " " + c.pick(sp));
      std::vector<std::string> di;
      for (long q = 0; q < ns; ++q) di.push_back(sa[size_t(q)] + " " + sa[size_t(q)] + " 1");
      if (k == 4)
        while (long(di.size()) < c.caps.tr + more)
          di.push_back(c.pick(sa) + " " + c.pick(sa) + " 2");
      c.write("train.txt", lines(tr));
      c.write("dist.txt", lines(di));
      c.run("toribald", c.tanswers("train.txt", "dist.txt", c.in(1, 5)));
      static const char* what[] = {"", "samples", "species", "training lines", "distance lines"};
      c.what = std::string("toribald at its limit of ") + what[k] + lim;
      break;
    }
    default: {
      long ns = k == 5 ? c.caps.vs + more : c.in(1, 30),
           nsp = k == 6 ? c.caps.vsp + more : c.in(1, 20);
      long ntp = k == 7 ? c.caps.vt + more : c.in(1, 4);
      auto sa = c.pool('S', ns), sp = c.pool('A', nsp), tp = c.periods(ntp);
      std::vector<std::string> wt, oc, ex;
      for (long q = 0; q < ns; ++q) wt.push_back(sa[size_t(q)] + " " + sa[size_t(q)] + " 1.0000");
      if (k == 9)
        while (long(wt.size()) < c.caps.vw + more)
          wt.push_back(c.pick(sa) + " " + c.pick(sa) + " 0.5");
      for (long q = 0; q < std::max(nsp, ntp); ++q)
        oc.push_back(sa[size_t(q % ns)] + " " + sp[size_t(q % nsp)] + " " + tp[size_t(q % ntp)]);
      if (k == 8)
        while (long(oc.size()) < c.caps.vo + more)
          oc.push_back(c.pick(sa) + " " + c.pick(sp) + " " + c.pick(tp));
      if (k == 10)
        for (long q = 0; q < c.caps.vx + more; ++q) ex.push_back(sp[size_t(q % nsp)]);
      if (c.p(0.3)) std::shuffle(oc.begin(), oc.end(), std::minstd_rand(unsigned(c.r.next())));
      c.write("wt.txt", lines(wt));
      c.write("occ.txt", lines(oc));
      if (k == 10) c.write("excl.txt", lines(ex));
      c.run("velmoran", c.vanswers("occ.txt", "wt.txt", k == 10));
      static const char* what[] = {"samples",      "species",      "periods",
                                   "observations", "weight lines", "exclusions"};
      c.what = std::string("velmoran at its limit of ") + what[k - 5] + lim;
      break;
    }
  }
}

Caps parse(const char* s) {
  Caps c;
  long* f[] = {&c.q, &c.ts, &c.tsp, &c.tr, &c.vs, &c.vsp, &c.vt, &c.vo, &c.vw, &c.vx};
  for (long* x : f) {
    char* e;
    *x = std::strtol(s, &e, 10);
    if (e == s) {
      std::fprintf(stderr, "exactgen: bad capacities\n");
      std::exit(2);
    }
    s = *e == ',' ? e + 1 : e;
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: exactgen <folder> <seed> [<capacities>]\n");
    return 2;
  }
  Caps caps = argc > 3 ? parse(argv[3]) : Caps{};
  Case c(argv[1], std::strtoull(argv[2], nullptr, 10), caps);
  c.folder("afolder");
  double x = c.u();
  if (x < 0.40)
    chain(c);
  else if (x < 0.55)
    quendira(c);
  else if (x < 0.70)
    toribald(c);
  else if (x < 0.96)
    velmoran(c);
  else
    limit(c);
  c.finish();
  return 0;
}
