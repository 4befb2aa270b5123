// Benchmark and example input for `tfactor prepare`: a Darwin Core occurrence download of
// synthetic records, tab-separated, with the columns of a biodiversity portal's simple
// download (records.tsv in the given folder), from a fixed seed.
//
//   benchgen dwc <folder> [rows] [example]
//
// rows: the number of data lines (default 1,000,000). Without `example`: 800 species over
// Europe (longitude -10 to 30, latitude 36 to 62), years 1950 to 2024, the portal's 50
// columns (about 420 bytes a line, so 10 million rows make about 4 GB). With `example`:
// 24 species in an area of about 75 km by 65 km in southern Germany, years 1985 to 2024,
// 12 of the columns; the source of examples/records.tsv.
//
// Records come from visits: a visit is a place, a date and an effort; every species whose
// range covers the place is found with a chance of its occupancy (which follows its trend
// over the years) times the effort. A small share of the rows is made to trip each of the
// preparation's filters: absences, identifications above species, missing or rough
// coordinates, missing years, dates that span years, places outside Europe.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/gen.h"

namespace gen {

namespace {

struct Taxon {
  std::string genus, species, scientific, family;
  double cx, cy, r2;  // range: centre (longitude, latitude) and squared radius in degrees
  double occ;         // share of its range occupied in the middle year
  double trend;       // log change of occupancy from the first year to the last
  long key;           // the portal's taxon number
};

// A pronounceable synthetic name from the random source.
std::string word(Rng& rng, int syllables) {
  static const char* on[] = {"b", "c", "d", "f",  "g",  "l",  "m",  "n",  "p",  "r",
                             "s", "t", "v", "qu", "ch", "tr", "br", "st", "ph", "gl"};
  static const char* nu[] = {"a", "e", "i", "o", "u", "ae", "io", "ea"};
  std::string w;
  for (int i = 0; i < syllables; ++i) w += std::string(on[rng.below(20)]) + nu[rng.below(8)];
  return w;
}

void num(std::string& s, long v) {
  char b[24];
  s.append(b, std::to_chars(b, b + sizeof b, v).ptr);
}

void fixed(std::string& s, double v, int decimals) {
  char b[40];
  s.append(b, std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, decimals).ptr);
}

}  // namespace

int dwc(const std::string& dir, int argc, char** argv) {
  long rows = 1000000;
  bool example = false;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "example"))
      example = true;
    else
      rows = std::atol(argv[i]);
  }
  if (rows < 1) {
    std::fprintf(stderr, "benchgen dwc: the number of rows must be at least 1\n");
    return 2;
  }
  Rng rng(example ? 19850101 : 20240601);
  const double lon0 = example ? 9.0 : -10, lon1 = example ? 10.0 : 30;
  const double lat0 = example ? 47.8 : 36, lat1 = example ? 48.4 : 62;
  const int y0 = example ? 1985 : 1950, y1 = 2024;
  const int ntaxa = example ? 24 : 800;

  // Species: a range (a disc), an occupancy and a trend; a fifth decline, a fifth increase.
  std::vector<Taxon> taxa;
  std::vector<std::string> families;
  for (int i = 0; i < 30; ++i) families.push_back(word(rng, 2) + "aceae");
  for (int i = 0; i < ntaxa; ++i) {
    Taxon t;
    std::string g = word(rng, 2 + int(rng.below(2)));
    g[0] = char(g[0] - 'a' + 'A');
    t.genus = g + (rng.below(2) ? "us" : "a");
    t.species = t.genus + " " + word(rng, 2) + (rng.below(2) ? "ensis" : "ata");
    t.scientific = t.species + " " + char('A' + rng.below(26)) + word(rng, 1) + ".";
    if (!example) t.scientific += ", " + std::to_string(1753 + rng.below(200));
    t.family = families[rng.below(families.size())];
    t.cx = lon0 + rng.unit() * (lon1 - lon0);
    t.cy = lat0 + rng.unit() * (lat1 - lat0);
    double r = (0.15 + 0.6 * rng.unit()) * std::max(lon1 - lon0, lat1 - lat0);
    t.r2 = r * r;
    t.occ = 0.15 + 0.7 * rng.unit();
    int kind = int(rng.below(5));
    t.trend = kind == 0 ? -1.6 : kind == 1 ? 1.2 : 0.0;
    if (example) t.trend = i % 6 == 0 ? -1.6 : i % 6 == 1 ? 1.2 : 0.0;
    t.key = 2000000 + long(rng.below(8000000));
    taxa.push_back(std::move(t));
  }

  std::string path = dir + "/records.tsv";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    return 1;
  }
  std::string out;
  out.reserve(1 << 21);
  const char* full_head =
      "gbifID\tdatasetKey\toccurrenceID\tkingdom\tphylum\tclass\torder\tfamily\tgenus\tspecies\t"
      "infraspecificEpithet\ttaxonRank\tscientificName\tverbatimScientificName\t"
      "verbatimScientificNameAuthorship\tcountryCode\tlocality\tstateProvince\toccurrenceStatus\t"
      "individualCount\tpublishingOrgKey\tdecimalLatitude\tdecimalLongitude\t"
      "coordinateUncertaintyInMeters\tcoordinatePrecision\televation\televationAccuracy\tdepth\t"
      "depthAccuracy\teventDate\tday\tmonth\tyear\ttaxonKey\tspeciesKey\tbasisOfRecord\t"
      "institutionCode\tcollectionCode\tcatalogNumber\trecordNumber\tidentifiedBy\t"
      "dateIdentified\tlicense\trightsHolder\trecordedBy\ttypeStatus\testablishmentMeans\t"
      "lastInterpreted\tmediaType\tissue\n";
  const char* short_head =
      "gbifID\tspecies\ttaxonRank\tscientificName\toccurrenceStatus\tdecimalLatitude\t"
      "decimalLongitude\tcoordinateUncertaintyInMeters\teventDate\tyear\tbasisOfRecord\t"
      "recordedBy\n";
  out += example ? short_head : full_head;
  const char* datasets[] = {"7a3f2c10-5b1e-4d2a-9c8e-1f0b6a7d3e21",
                            "c4e1d9b2-0a6f-4e3b-8d7c-2b9a5f1e6c04",
                            "e0b7a5c3-9d2f-4a1b-b6e8-3c7d0f2a9b15"};
  const char* org = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  const char* recorders[] = {"A. Weber",  "B. Fischer",  "C. Schmid", "D. Wagner",
                             "E. Becker", "F. Hoffmann", "G. Koch",   "H. Richter"};
  long n = 0, id = 1000000000;
  while (n < rows) {
    // A visit: a place, a date, an effort; later years see more and keener recording.
    double lon = lon0 + rng.unit() * (lon1 - lon0), lat = lat0 + rng.unit() * (lat1 - lat0);
    double u = rng.unit();
    int year = y0 + int((example ? u : std::sqrt(u)) * (y1 - y0 + 1));
    if (year > y1) year = y1;
    double effort = 0.05 + 0.9 * rng.unit() * rng.unit() + 0.3 * (year - y0) / double(y1 - y0);
    if (effort > 1) effort = 1;
    int month = 1 + int(rng.below(12)), day = 1 + int(rng.below(28));
    const char* who = recorders[rng.below(8)];
    const char* ds = datasets[rng.below(3)];
    // Rough places: a share of the visits carries a large coordinate uncertainty.
    long unc = rng.below(10) < 3 ? -1 : long(5 + rng.below(2000));
    if (rng.below(100) < 4) unc = long(6000 + rng.below(45000));
    double mid = (year - y0) / double(y1 - y0) - 0.5;
    for (const Taxon& t : taxa) {
      double dx = lon - t.cx, dy = lat - t.cy;
      if (dx * dx + dy * dy > t.r2) continue;
      double p = t.occ * std::exp(t.trend * mid) * effort;
      if (rng.unit() >= p) continue;
      if (n >= rows) break;
      ++n, ++id;
      // The filters' share: absences, genus-level names, lost coordinates or years, spans,
      // places outside Europe.
      uint64_t k = rng.below(1000);
      bool absent = k < 10, genus_only = k >= 10 && k < 25, no_coord = k >= 25 && k < 35;
      bool no_year = k >= 35 && k < 40, span = k >= 40 && k < 60, away = k >= 60 && k < 63;
      double la = lat + (rng.unit() - 0.5) * 0.01, lo = lon + (rng.unit() - 0.5) * 0.01;
      if (away) la = 40 + rng.unit() * 10, lo = 60 + rng.unit() * 40;
      std::string date;
      if (!no_year) {
        num(date, year);
        if (span) {
          date += "/";
          num(date, year + 1 + long(rng.below(5)));
        } else {
          date += month < 10 ? "-0" : "-";
          num(date, month);
          date += day < 10 ? "-0" : "-";
          num(date, day);
        }
      }
      auto coord = [&](double v) {
        if (!no_coord) fixed(out, v, 5);
      };
      auto uncert = [&] {
        if (unc >= 0 && !no_coord) num(out, unc);
      };
      auto yr = [&] {
        if (!no_year) num(out, year);
      };
      const std::string& sp = genus_only ? std::string() : t.species;
      std::string sci = genus_only ? t.genus + " sp." : t.scientific;
      const char* status = absent ? "ABSENT" : "PRESENT";
      const char* rank = genus_only ? "GENUS" : "SPECIES";
      if (example) {
        num(out, id);
        out += "\t" + sp + "\t" + rank + "\t" + sci + "\t" + status + "\t";
        coord(la);
        out += "\t";
        coord(lo);
        out += "\t";
        uncert();
        out += "\t" + date + "\t";
        yr();
        out += "\tHUMAN_OBSERVATION\t";
        out += who;
        out += "\n";
      } else {
        num(out, id);
        out += "\t";
        out += ds;
        out += "\tSYN:";
        num(out, id - 1000000000);
        out += "\tPlantae\tTracheophyta\tMagnoliopsida\t" + t.family.substr(0, 6) + "ales\t" +
               t.family + "\t" + t.genus + "\t" + sp + "\t\t" + rank + "\t" + sci + "\t\t\t" +
               (lon < 5    ? "FR"
                : lat < 47 ? "IT"
                           : "DE") +
               "\t\t\t" + status + "\t" + std::to_string(1 + rng.below(5)) + "\t" + org + "\t";
        coord(la);
        out += "\t";
        coord(lo);
        out += "\t";
        uncert();
        out += "\t\t";
        num(out, long(rng.below(1500)));
        out += ".0\t\t\t\t" + date + "\t";
        if (!no_year && !span) num(out, day);
        out += "\t";
        if (!no_year && !span) num(out, month);
        out += "\t";
        yr();
        out += "\t";
        num(out, t.key);
        out += "\t";
        num(out, t.key);
        out += "\tHUMAN_OBSERVATION\tSYN\tobservations\t";
        num(out, id - 999000000);
        out += "\t\t";
        out += who;
        out += "\t\tCC_BY_4_0\t\t";
        out += who;
        out += "\t\t\t2024-03-01T12:34:56.789Z\t\tCOORDINATE_ROUNDED\n";
      }
      if (out.size() > (1 << 20)) {
        if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
          std::perror(path.c_str());
          return 1;
        }
        out.clear();
      }
    }
  }
  if (std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  std::printf("%s: %ld rows, %d species\n", path.c_str(), n, ntaxa);
  if (example) {
    for (const Taxon& t : taxa)
      if (t.trend != 0)
        std::printf("  %s: %s\n", t.species.c_str(), t.trend < 0 ? "declining" : "increasing");
  }
  return 0;
}

}  // namespace gen
