// Writes a synthetic results folder of any size (trend.csv, longterm.csv, samples.csv,
// effort.csv, locations.csv, run.json, as `tfactor run` lays them out) and its report, for
// the browser test of the report at the trend program's capacity.
//
//   report_genresults DIR SPECIES PERIODS SAMPLES [--no-locations]
//
// The values are drawn from a fixed seed: factors around a level per species, some with a
// built-in decline or increase, a few periods without records, a few NA values; species
// names include some that need HTML, JSON and CSV escaping.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "toolkit/csvout.h"
#include "tfactor/report/report.h"

namespace {

// Collects one CSV file and writes it at the end.
class Csv {
 public:
  // The output object writes into text_ through its address, so text_ must be declared before
  // out_, and a Csv must not be copied or moved.
  Csv(std::string path, std::string_view header) : path_(std::move(path)), out_(&text_) {
    out_.put(header);
    out_.put('\n');
  }
  // Each field method first calls sep() and then returns the object, so a row is written as one
  // chain that finishes with end().
  Csv& name(std::string_view s) { return sep(), tk::csvname(out_, s), *this; }
  Csv& real(double v, int d) { return sep(), tk::csvreal(out_, v, d), *this; }
  Csv& integer(long long v) { return sep(), tk::csvint(out_, v), *this; }
  Csv& empty() { return sep(), *this; }
  void end() {
    out_.put('\n');
    first_ = true;
  }
  // The file appears on disk only here, when the object goes out of scope. Closing out_ first
  // makes sure that its text has reached text_.
  ~Csv() {
    out_.close();
    std::ofstream(path_, std::ios::binary) << text_;
  }

 private:
  void sep() {
    if (!first_) out_.put(',');
    first_ = false;
  }
  std::string path_, text_;
  tk::Out out_;
  bool first_ = true;
};

// The set keeps the names unique and sorted. The five awkward names are in it from the start, so
// they all appear when n is 5 or more; a smaller n keeps the first n in byte order.
std::vector<std::string> species_names(size_t n, std::mt19937& rng) {
  static const char* g1[] = {"Acer",   "Betula", "Carex", "Dactylis", "Epilobium", "Fagus",
                             "Galium", "Hedera", "Ilex",  "Juncus",   "Lonicera",  "Melica",
                             "Nardus", "Oxalis", "Poa",   "Quercus",  "Rubus",     "Salix",
                             "Tilia",  "Urtica", "Viola", "Veronica"};
  static const char* s1[] = {"al",  "ber", "cam", "dul", "ex", "fo",  "gra", "hir", "lan",
                             "mon", "nem", "or",  "pa",  "ru", "syl", "tri", "ve"};
  static const char* s2[] = {"ba", "ca", "da", "ni", "ti", "ri", "ro", "se", "ta", "li"};
  static const char* s3[] = {"a", "ens", "is", "um", "us", "ata", "ica", "ifolia", "oides"};
  // Names that need care: markup, CSV quoting, non-ASCII letters, long names with blanks.
  std::set<std::string> names = {"</script><b>bold", "\"Quoted, with comma\"",
                                 "\xC3\x86r\xC3\xB8 \xC3\xBCn\xC3\xAF"
                                 "code",
                                 "Rubus & <i>fruticosus</i> agg.",
                                 "Quercus robur subsp. pedunculata var. longa"};
  std::uniform_int_distribution<size_t> a(0, std::size(g1) - 1), b(0, std::size(s1) - 1),
      c(0, std::size(s2) - 1), d(0, std::size(s3) - 1);
  while (names.size() < n) {
    std::string s = std::string(g1[a(rng)]) + " " + s1[b(rng)] + s2[c(rng)] + s3[d(rng)];
    // The set grows with each insertion, so the number added here differs every time and makes the
    // repeated name unique.
    if (names.count(s)) s += " " + std::to_string(names.size());
    names.insert(s);
  }
  std::vector<std::string> v(names.begin(), names.end());  // byte order, as the files have it
  if (v.size() > n) v.resize(n);
  return v;
}

struct Fit {
  // NAN stands for a figure that could not be computed; main() leaves its field empty.
  double slope = NAN, se = NAN, p = NAN;
};

// Least-squares slope of y on x with its standard error; p from the normal distribution,
// near enough to Student's t for these synthetic figures.
Fit ols(const std::vector<double>& x, const std::vector<double>& y) {
  Fit f;
  size_t n = x.size();
  // The standard error divides by n - 2, so two points would leave nothing to divide by.
  if (n < 3) return f;
  double mx = 0, my = 0;
  for (size_t k = 0; k < n; ++k) mx += x[k], my += y[k];
  mx /= double(n), my /= double(n);
  double sxx = 0, sxy = 0;
  for (size_t k = 0; k < n; ++k) sxx += (x[k] - mx) * (x[k] - mx), sxy += (x[k] - mx) * (y[k] - my);
  if (!(sxx > 0)) return f;
  f.slope = sxy / sxx;
  double ss = 0;
  for (size_t k = 0; k < n; ++k) {
    double e = y[k] - (my + f.slope * (x[k] - mx));
    ss += e * e;
  }
  // For x = 0, 1, 2 and y = 0, 1, 3: sxx is 2, sxy is 3 and the slope 1.5; the squared residuals
  // sum to 1/6, so the standard error is sqrt(1/6 / 1 / 2), about 0.289.
  f.se = std::sqrt(ss / double(n - 2) / sxx);
  // Two-sided: a slope 1.96 standard errors from 0 gives about 0.05. With an error of exactly 0,
  // as when all y are 0, p stays NAN.
  if (f.se > 0) f.p = std::erfc(std::fabs(f.slope / f.se) / std::sqrt(2.0));
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: report_genresults DIR SPECIES PERIODS SAMPLES [--no-locations]\n";
    return 2;
  }
  std::string dir = argv[1];
  size_t nsp = std::stoul(argv[2]), np = std::stoul(argv[3]), ns = std::stoul(argv[4]);
  bool locations = !(argc > 5 && std::string(argv[5]) == "--no-locations");
  std::filesystem::create_directories(dir);
  // A folder may be used again: with --no-locations nothing would overwrite the locations of an
  // earlier run, and the report would be made beside them.
  for (const char* f : {"locations.csv", "report.html"}) std::filesystem::remove(dir + "/" + f);
  auto t0 = std::chrono::steady_clock::now();
  // All values come from this one generator in turn, so adding, dropping or moving a draw changes
  // everything drawn after it.
  std::mt19937 rng(20261220);
  std::uniform_real_distribution<double> u(0, 1);
  std::normal_distribution<double> z(0, 1);

  std::vector<std::string> sp = species_names(nsp, rng);
  std::vector<int> periods;
  // The periods are years ending in 2000: 20 periods run from 1981 to 2000.
  for (size_t k = 0; k < np; ++k) periods.push_back(int(2001 - np + k));
  std::vector<double> x(periods.begin(), periods.end());

  {
    // The enclosing block matters: both files are written when it closes, which has to happen
    // before write_report() reads the folder.
    Csv trend(dir + "/trend.csv", "species,period,tfactor,st_dev,count,spt,est,n_pos,n_098,flag");
    Csv lt(dir + "/longterm.csv",
           "species,periods,slope,slope_se,slope_p,change,first,last,change_z,change_p,trend");
    for (size_t i = 0; i < sp.size(); ++i) {
      double level = 0.4 + 1.2 * u(rng), drift = 0;
      double roll = u(rng);
      // About 8% of the species decline, 6% increase and the rest have no built-in drift.
      if (roll < 0.08)
        drift = -1.5;  // declining
      else if (roll < 0.14)
        drift = 1.2;  // increasing
      // The product of two uniform draws favours small values: counts centre on 5 to 205 records,
      // on average 55.
      double common = 5 + 200 * u(rng) * u(rng);
      std::vector<double> tf(np), sd(np);
      for (size_t k = 0; k < np; ++k) {
        // Runs from -0.5 in the first period to 0.5 in the last. A drift of -1.5 thus takes the
        // factor from about 2.12 to 0.47 times the level, before noise.
        double pos = np > 1 ? double(k) / double(np - 1) - 0.5 : 0;
        bool none = u(rng) < 0.03;  // a period without records
        long long count = none ? 0 : std::max(1LL, std::llround(common * (1 + 0.3 * z(rng))));
        double f = none ? 0 : level * std::exp(drift * pos) * std::exp(0.12 * z(rng));
        // The fewer the records, the wider the deviation: 9% of the factor at 100 records, 25% at
        // 4.
        double s = none ? 0 : f * (0.05 + 0.4 / std::sqrt(double(count)));
        // One such value also leaves the species without a fitted slope, since the fit below wants
        // every factor finite.
        if (i % 97 == 5 && k == np / 2) f = NAN;  // now and then a factor that is no number
        if (i % 13 == 3 && k == 0 && !none) {
          // Now and then a thin, unstable factor far above the others: off the plot's scale,
          // its SD bar reaching below 0.
          count = 2, f *= 8, s = 1.5 * f;
        }
        std::string flag = count < 5 ? "few_records" : "";
        // The thin factor above gets both flags, "few_records;unstable". A period without records
        // gets only the first, as its factor and deviation are both 0.
        if (!std::isfinite(f) || s > f) flag += flag.empty() ? "unstable" : ";unstable";
        // Rounded as in trend.csv, so that the long-term figures follow from the factors a reader
        // finds there.
        tf[k] = std::round(f * 1000) / 1000;
        sd[k] = std::round(s * 1000) / 1000;
        trend.name(sp[i]).integer(periods[k]).real(f, 3).real(s, 3).integer(count);
        trend.real(double(count), 1).real(none ? 0 : double(count) * (1 + 0.05 * z(rng)), 1);
        trend.integer(none ? 0 : std::llround(common * 6)).integer(none ? 0 : count / 4);
        trend.name(flag).end();
      }
      bool ok = std::all_of(tf.begin(), tf.end(), [](double v) { return std::isfinite(v); });
      Fit fit = ok ? ols(x, tf) : Fit{};
      lt.name(sp[i]).integer((long long)np);
      for (double v : {fit.slope, fit.se, fit.p})
        std::isfinite(v) ? (void)lt.real(v, 6) : (void)lt.empty();
      double first = tf.front(), last = tf.back();
      // Relative to the first factor: 1.2 falling to 0.9 gives -0.25. A first factor of 0, from a
      // period without records, gives no change figure.
      double ch = first > 0 ? (last - first) / first : NAN;
      // The deviations of the two end periods are combined: 0.3 and 0.4 give 0.5, so a fall from
      // 1.2 to 0.9 has z = -0.6 and p of about 0.55.
      double den = std::sqrt(sd.front() * sd.front() + sd.back() * sd.back());
      double cz = den > 0 ? (last - first) / den : NAN;
      std::isfinite(ch) ? (void)lt.real(ch, 6) : (void)lt.empty();
      lt.real(first, 3).real(last, 3);
      std::isfinite(cz) ? (void)lt.real(cz, 6) : (void)lt.empty();
      std::isfinite(cz) ? (void)lt.real(std::erfc(std::fabs(cz) / std::sqrt(2.0)), 6)
                        : (void)lt.empty();
      // The label rests on the fitted slope over all periods, not on the first-to-last change, and
      // stays empty without a p value.
      if (std::isfinite(fit.p))
        lt.name(fit.p < 0.05 ? (fit.slope < 0 ? "decrease" : "increase") : "stable");
      else
        lt.empty();
      lt.end();
    }
  }

  std::vector<double> phis;
  {
    Csv smp(dir + "/samples.csv",
            "sample,no_spp,phi_in,alpha,wgt_n2,phi_out,spnum_in,spnum_out,iter");
    Csv eff(dir + "/effort.csv", "sample,period,effort");
    for (size_t j = 0; j < ns; ++j) {
      char name[24];
      std::snprintf(name, sizeof name, "S%05zu", j + 1);
      bool lost = j % 211 == 7;  // a sample with no neighbourhood of its own: iter 101, NA
      double phi = std::clamp(0.55 + 0.12 * z(rng), 0.05, 0.99);
      // Lost samples stay out of the percentile computed for run.json.
      if (!lost) phis.push_back(phi);
      smp.name(name).integer(5 + j % 40);
      if (lost) {
        smp.real(NAN, 3).real(NAN, 2).real(NAN, 2).real(NAN, 3).real(NAN, 1).real(NAN, 1);
        smp.integer(101).end();
      } else {
        // The exponential gives a long upper tail, which is capped at 999.99 when written.
        double alpha = std::exp(1.5 * z(rng) + 1), spin = 10 + 20 * u(rng);
        smp.real(phi, 3).real(std::min(alpha, 999.99), 2).real(5 + 25 * u(rng), 2).real(0.74, 3);
        smp.real(spin, 1).real(spin * (1.2 + 2 * u(rng)), 1).integer(3 + j % 9).end();
      }
      // Each sample has its own base effort, and the periods scatter around it within 0 to 1.
      double base = u(rng);
      for (size_t k = 0; k < np; ++k) {
        double e = std::clamp(base + 0.3 * z(rng), 0.0, 1.0);
        eff.name(name).integer(periods[k]).real(lost ? NAN : e, 4).end();
      }
    }
  }
  if (locations) {
    Csv loc(dir + "/locations.csv", "sample,x,y");
    // The samples fill a grid wider than it is high: 1000 samples give 40 columns and 25 rows.
    size_t side = size_t(std::ceil(std::sqrt(double(ns) * 1.6)));
    for (size_t j = 0; j < ns; ++j) {
      if (j % 503 == 11) continue;  // a sample without a location
      char name[24];
      std::snprintf(name, sizeof name, "S%05zu", j + 1);
      // Grid points lie 200 apart and are shifted by less than 40, so neighbours keep their order
      // and do not coincide.
      loc.name(name).real(780000 + 200.0 * double(j % side) + 40 * u(rng), 1);
      loc.real(1110000 + 200.0 * double(j / side) + 40 * u(rng), 1).end();
    }
  }

  std::sort(phis.begin(), phis.end());
  // Needs the sorted values: of 100, index 98 is taken, the 99th smallest. Without any value the
  // result is NAN, and the warning below is then false.
  double pct =
      phis.empty() ? NAN : phis[std::min(phis.size() - 1, size_t(0.985 * double(phis.size())))];
  nlohmann::json file = {{"name", "generated"}, {"bytes", 0}, {"sha256", ""}};
  // A braced list whose items are all pairs starting with a string becomes a JSON object, so an
  // item of another shape would turn its list into an array.
  nlohmann::json run = {
      {"tool", "tfactor"},
      {"version", "0.2.0"},
      {"command", "run"},
      {"started", "2026-12-20T12:00:00Z"},
      {"seconds", 0},
      {"settings",
       {{"phi", 0.74},
        {"benchmark", 0.2703},
        {"nearest", 200},
        {"neighbours", 100},
        {"threads", 2},
        {"frequencies", false},
        {"columns",
         {{"sample", "sample"},
          {"species", "species"},
          {"period", "year"},
          {"x", "x"},
          {"y", "y"}}}}},
      {"inputs",
       {{"occurrences", file},
        {"locations", locations ? file : nlohmann::json()},
        {"training", nullptr},
        {"weights", nullptr},
        {"exclude", nullptr}}},
      {"periods_numeric", true},
      {"periods", nlohmann::json::array()},
      {"numbers",
       {{"samples", ns},
        {"species", nsp},
        {"periods", np},
        {"observations", 0},
        {"weights", 0},
        {"exclusions", 0}}},
      {"cleaning", {{"occurrence_records", 0}, {"repeated_records", 0}}},
      {"phi",
       {{"percentile", std::round(pct * 1000) / 1000}, {"target", 0.74}, {"warning", pct > 0.74}}},
      {"stages", nlohmann::json::array()}};
  // Periods are listed as strings, even though periods_numeric is true.
  for (int p : periods) run["periods"].push_back(std::to_string(p));
  std::ofstream(dir + "/run.json") << run.dump(2) << "\n";

  // By now the CSV writers are gone and run.json is closed, so the folder is complete and the
  // second timing covers the report alone.
  auto t1 = std::chrono::steady_clock::now();
  tf::write_report(dir);
  auto t2 = std::chrono::steady_clock::now();
  auto ms = [](auto a, auto b) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
  };
  std::cout << "report_genresults: " << nsp << " species, " << np << " periods, " << ns
            << " samples in " << dir << ": files " << ms(t0, t1) << " ms, report " << ms(t1, t2)
            << " ms, " << std::filesystem::file_size(dir + "/report.html") << " bytes\n";
  return 0;
}
