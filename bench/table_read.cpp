// Throughput of the tfactor table reader: writes a plain CSV of about 256 MB (sample,
// taxon, year, note; every 50th note quoted with a comma and a doubled quote) unless the
// file exists, then reads it through tf::Table, touching every field, and prints the rate.
// Usage: tablebench FILE
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/gen.h"
#include "tfactor/input/table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tablebench FILE\n");
    return 2;
  }
  const std::string path = argv[1];
  if (!std::filesystem::exists(path)) {
    std::ofstream out(path, std::ios::binary);
    gen::Rng rng(7);
    std::string line;
    out << "sample,taxon,year,note\n";
    for (uint64_t i = 0; out.tellp() < (std::streamoff(256) << 20); ++i) {
      line = "S" + std::to_string(rng.below(40000)) + ",Taxon name " +
             std::to_string(rng.below(2000)) + "," + std::to_string(1990 + rng.below(30)) + ",";
      line += i % 50 == 0 ? "\"seen, \"\"twice\"\"\"\n" : "plain note\n";
      out << line;
    }
    if (!out.flush()) {
      std::fprintf(stderr, "tablebench: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  try {
    auto t0 = std::chrono::steady_clock::now();
    tf::Table t(path);
    uint64_t records = 0, bytes = 0;  // records read, bytes of their fields
    while (t.next()) {
      ++records;
      for (int k = 0; k < t.fields(); ++k) bytes += t.field(k).size();
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double mb = double(std::filesystem::file_size(path)) / 1e6;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("table | %.0f MB CSV, %llu records | wall %.2f s | peak %ld MB\n", mb,
                (unsigned long long)records, s, ru.ru_maxrss / 1024);
    std::printf("  %.0f MB/s (%llu field bytes)\n", mb / s, (unsigned long long)bytes);
  } catch (const tf::DataError& e) {
    std::fprintf(stderr, "tablebench: %s\n", e.what());
    return 1;
  }
}
