// tfactor prepare as a program: the example download, as a table and zipped under a name
// beyond ASCII, prepared by the executable in TFACTOR (this build's, or a stand-in such as
// the Windows program under Wine) into the same files as an in-process preparation, and the
// errors that need PROJ's database.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "toolkit/platform.h"
#include "tfactor/prepare/prepare.h"
#include "toolkit/testrun.h"

namespace {

namespace fs = std::filesystem;
using tk::test::Scratch;
using tk::test::slurp;

// prepare.json without the name and size of the file given, which differ between the ways in;
// the line numbers of the first drops stay.
nlohmann::json steady(const std::string& text) {
  nlohmann::json j = nlohmann::json::parse(text);
  j["records"].erase("file");
  j["records"].erase("table");
  j["records"].erase("bytes");  // of the file given: a zip holds fewer
  for (auto& [k, v] : j["counts"]["dropped"].items())
    if (v.contains("first"))
      for (auto& f : v["first"]) {
        const std::string at = f["at"];
        f["at"] = at.substr(at.rfind(':') + 1);
      }
  return j;
}

TEST(tfactor_prepare_exe, example_download_as_the_in_process_preparation) {
  Scratch sc;
  const std::string records = slurp(EXAMPLES "/records.tsv");
  sc.write("records.tsv", records);
  // A download as a portal ships it: the table in a zip with another file beside it.
  const std::string zipname = "t\xc3\xa9l\xc3\xa9" "chargement.zip";  // "téléchargement.zip"
  {
    int err = 0;
    zip_t* z = zip_open(sc.path(zipname).c_str(), ZIP_CREATE | ZIP_EXCL, &err);
    ASSERT_TRUE(z);
    const std::string meta = "<archive/>";
    for (auto [name, text] : {std::pair{"occurrence.txt", &records}, std::pair{"meta.xml", &meta}})
      ASSERT_GE(zip_file_add(z, name, zip_source_buffer(z, text->data(), text->size(), 0), 0), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  tf::PrepareOptions o;
  o.records = sc.path("records.tsv");
  o.cell = "10km";
  o.periods = "1985:2024:5";
  o.quiet = true;
  tf::prepare(o, sc.path("ref"));

  const std::string cmd =
      "exec " + std::string(TFACTOR) + " prepare --cell 10km --periods 1985:2024:5 --records ";
  for (const std::string& in : {std::string("records.tsv"), zipname}) {
    SCOPED_TRACE(in);
    const std::string out = "out " + in;
    const tk::test::Run r = tk::test::run("/bin/sh", sc.dir(), cmd + "'" + in + "' --out '" + out + "'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(": 3000 records read, 2711 kept, 289 dropped\n"), std::string::npos) << r.out;
    for (const char* f : {"occurrences.csv", "locations.csv"})
      EXPECT_TRUE(sc.read(out + "/" + f) == sc.read(std::string("ref/") + f)) << f << " differs";
    EXPECT_EQ(steady(sc.read(out + "/prepare.json")), steady(sc.read("ref/prepare.json")));
  }
  // Coordinate systems are looked up in PROJ's database: an unknown one, and one in degrees.
  for (const char* crs : {"EPSG:999999", "EPSG:4326"}) {
    const tk::test::Run r = tk::test::run(
        "/bin/sh", sc.dir(), cmd + "records.tsv --crs " + crs + " --out bad\n");
    EXPECT_EQ(r.status, 2) << crs;
    EXPECT_EQ(r.err.rfind("tfactor: --crs: ", 0), 0u) << r.err;
    EXPECT_FALSE(sc.exists("bad"));
  }
}

}  // namespace
