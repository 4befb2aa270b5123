// The report of a small results folder written by hand: the page is well-formed markup and
// every SVG parses as XML, hostile names come through escaped and intact, NA values get
// their own marks, the folder without locations says so, the steepest significant trends
// are the ones plotted, and a faulty folder gives an error naming the file.
#include "tfactor/report/report.h"

#include <expat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tfactor/input/table.h"

namespace {

namespace fs = std::filesystem;

// The names a page must not be broken by: markup, CSV quoting, non-ASCII letters.
const std::string hostile = "</script><b>x";
const std::string comma = "Acer, campestre";
const std::string quotes = "Quercus \"robur\" & co";
const std::string letters =
    "\xC3\x86"
    "ble \xC3\xA9t\xC3\xA9";  // "Æble été"

const char* trend_csv =
    "species,period,tfactor,st_dev,count,spt,est,n_pos,n_098\n"
    "</script><b>x,1990,0.200,0.050,2,2.0,2.0,40,1\n"
    "</script><b>x,2000,0.300,0.060,3,3.0,3.0,40,1\n"
    "</script><b>x,2010,0.600,0.100,5,5.0,5.0,40,1\n"
    "\"Acer, campestre\",1990,1.000,0.100,10,10.0,10.0,50,2\n"
    "\"Acer, campestre\",2000,NA,NA,0,0.0,0.0,0,0\n"
    "\"Acer, campestre\",2010,0.500,0.080,7,7.0,7.0,50,2\n"
    "\"Quercus \"\"robur\"\" & co\",1990,1.100,0.100,12,12.0,12.0,60,3\n"
    "\"Quercus \"\"robur\"\" & co\",2000,1.000,0.100,11,11.0,11.0,60,3\n"
    "\"Quercus \"\"robur\"\" & co\",2010,1.050,0.100,12,12.0,12.0,60,3\n"
    "\xC3\x86"
    "ble \xC3\xA9t\xC3\xA9,1990,0.000,0.000,0,0.0,0.0,0,0\n"
    "\xC3\x86"
    "ble \xC3\xA9t\xC3\xA9,2000,0.000,0.000,0,0.0,0.0,0,0\n"
    "\xC3\x86"
    "ble \xC3\xA9t\xC3\xA9,2010,2.000,0.500,1,1.0,1.0,5,0\n";

// The first species' slope is significant but the second's is steeper; the third is
// stable; the fourth has no row.
const char* longterm_csv =
    "species,periods,slope,slope_se,slope_p,change,first,last,change_z,change_p,trend\n"
    "</script><b>x,3,0.02,0.003,0.04,2,0.2,0.6,3.5,0.0005,increase\n"
    "\"Acer, campestre\",3,-0.05,0.001,0.001,-0.5,1,0.5,-3.9,0.0001,decrease\n"
    "\"Quercus \"\"robur\"\" & co\",3,-0.0025,0.004,0.6,-0.045,1.1,1.05,-0.35,0.72,stable\n";

const char* samples_csv =
    "sample,no_spp,phi_in,alpha,wgt_n2,phi_out,spnum_in,spnum_out,iter\n"
    "S1,12,0.374,6.80,9.53,0.740,9.2,28.1,5\n"
    "S2,10,0.612,2.10,8.00,0.740,12.0,20.5,4\n"
    "S3,0,NA,NA,NA,NA,NA,NA,101\n"
    "S4,8,0.805,0.90,7.10,0.740,15.0,14.0,3\n";

const char* effort_csv =
    "sample,period,effort\n"
    "S1,1990,0.5000\nS1,2000,0.2500\nS1,2010,1.0000\n"
    "S2,1990,0.0000\nS2,2000,NA\nS2,2010,0.7500\n"
    "S3,1990,NA\nS3,2000,NA\nS3,2010,NA\n"
    "S4,1990,0.1000\nS4,2000,0.2000\nS4,2010,0.3000\n";

// S4 has no location.
const char* locations_csv = "sample,x,y\nS1,1000.0,2000.0\nS2,1200.0,2000.0\nS3,1000.0,2600.0\n";

const char* run_json = R"({
  "tool": "tfactor", "version": "0.2.0", "command": "run",
  "started": "2026-12-20T12:00:00Z", "seconds": 3.21,
  "settings": {"phi": 0.74, "benchmark": 0.2703, "nearest": 200, "neighbours": 100,
               "threads": 2, "frequencies": true,
               "columns": {"sample": "plot", "species": "taxon", "period": "year", "x": "east", "y": "north"}},
  "inputs": {"occurrences": {"name": "</script><b>.csv", "bytes": 123, "sha256": "abcdef0123456789"},
             "locations": null, "training": null, "weights": null, "exclude": null},
  "periods_numeric": true, "periods": ["1990", "2000", "2010"],
  "numbers": {"samples": 4, "species": 4, "periods": 3, "observations": 60, "weights": 16, "exclusions": 0},
  "cleaning": {"occurrence_records": 70, "repeated_records": 10,
               "samples_without_location": {"count": 1, "first": ["S4"]}},
  "phi": {"percentile": 0.801, "target": 0.74, "warning": true},
  "stages": [{"name": "read", "seconds": 0.1}]
})";

// A results folder in a fresh temporary directory, removed at the end.
class Folder {
 public:
  Folder() {
    static int n = 0;
    dir_ = fs::temp_directory_path() /
           ("tfactor_report_test_" + std::to_string(getpid()) + "_" + std::to_string(n++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    put("trend.csv", trend_csv);
    put("longterm.csv", longterm_csv);
    put("samples.csv", samples_csv);
    put("effort.csv", effort_csv);
    put("locations.csv", locations_csv);
    put("run.json", run_json);
  }
  ~Folder() { fs::remove_all(dir_); }
  void put(const std::string& file, const std::string& text) {
    std::ofstream(dir_ / file, std::ios::binary) << text;
  }
  void drop(const std::string& file) { fs::remove(dir_ / file); }
  std::string dir() const { return dir_.string(); }
  bool has(const std::string& file) const { return fs::exists(dir_ / file); }
  // Writes the report and returns it.
  std::string report() const {
    tf::write_report(dir());
    std::ifstream in(dir_ / "report.html", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  fs::path dir_;
};

// An element met while parsing: its name, attributes and the text directly inside it.
struct Element {
  std::string name;
  std::map<std::string, std::string> attrs;
  std::string text;
  std::string cls() const { return attrs.count("class") ? attrs.at("class") : ""; }
  std::string attr(const std::string& k) const { return attrs.count(k) ? attrs.at(k) : ""; }
};

// Parses text as XML with expat; fills `els` (in document order) and returns the error, or
// "" when the text is well-formed.
std::string parse_xml(const std::string& text, std::vector<Element>* els = nullptr) {
  struct State {
    std::vector<Element>* els;
    std::vector<size_t> open;
  } st{els, {}};
  XML_Parser p = XML_ParserCreate("UTF-8");
  XML_SetUserData(p, &st);
  XML_SetElementHandler(
      p,
      [](void* u, const XML_Char* name, const XML_Char** atts) {
        auto* s = static_cast<State*>(u);
        if (!s->els) return;
        Element e{name, {}, ""};
        for (int i = 0; atts[i]; i += 2) e.attrs[atts[i]] = atts[i + 1];
        s->open.push_back(s->els->size());
        s->els->push_back(std::move(e));
      },
      [](void* u, const XML_Char*) {
        auto* s = static_cast<State*>(u);
        if (s->els) s->open.pop_back();
      });
  XML_SetCharacterDataHandler(p, [](void* u, const XML_Char* t, int n) {
    auto* s = static_cast<State*>(u);
    if (s->els && !s->open.empty()) (*s->els)[s->open.back()].text.append(t, size_t(n));
  });
  std::string err;
  if (XML_Parse(p, text.data(), int(text.size()), 1) == XML_STATUS_ERROR)
    err = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " +
          std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
          std::to_string(XML_GetCurrentColumnNumber(p));
  XML_ParserFree(p);
  return err;
}

// The page without its doctype and with the scripts emptied: what is left must be
// well-formed XML.
std::string markup(std::string page) {
  page.erase(0, page.find("<html"));
  for (size_t at = 0; (at = page.find("<script", at)) != std::string::npos;) {
    size_t body = page.find('>', at) + 1, end = page.find("</script>", body);
    page.erase(body, end - body);
    at = body;
  }
  return page;
}

std::vector<std::string> svg_fragments(const std::string& page) {
  std::vector<std::string> v;
  for (size_t at = 0; (at = page.find("<svg", at)) != std::string::npos;) {
    size_t end = page.find("</svg>", at) + 6;
    v.push_back(page.substr(at, end - at));
    at = end;
  }
  return v;
}

std::string embedded(const std::string& page) {
  std::string open = "<script type=\"application/json\" id=\"tf-data\">";
  size_t a = page.find(open) + open.size();
  return page.substr(a, page.find("</script>", a) - a);
}

std::vector<Element> elements(const std::string& page) {
  std::vector<Element> els;
  std::string err = parse_xml(markup(page), &els);
  EXPECT_EQ(err, "");
  return els;
}

std::vector<const Element*> with_class(const std::vector<Element>& els, const std::string& cls) {
  std::vector<const Element*> v;
  for (const Element& e : els) {
    std::istringstream words(e.cls());
    for (std::string w; words >> w;)
      if (w == cls) {
        v.push_back(&e);
        break;
      }
  }
  return v;
}

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

TEST(report_test, page_is_well_formed_and_every_svg_parses_as_xml) {
  Folder f;
  std::string page = f.report();
  EXPECT_EQ(parse_xml(markup(page)), "");
  std::vector<std::string> svgs = svg_fragments(page);
  // Four sparklines, two plots of significant trends, four maps, one histogram.
  EXPECT_EQ(svgs.size(), 4u + 2 + 4 + 1);
  for (const std::string& s : svgs) EXPECT_EQ(parse_xml(s), "") << s.substr(0, 200);
  // Every chart has a title and a description that screen readers announce with it.
  for (const Element& e : elements(page)) {
    if (e.name != "svg" || e.cls() == "spark") continue;
    EXPECT_EQ(e.attr("role"), "img");
    EXPECT_EQ(e.attr("aria-labelledby"), e.attr("id") + "-t " + e.attr("id") + "-d");
  }
}

// Factors and deviations at the ends of the doubles, infinite or NA: the axes and points
// still give a whole page whose charts parse.
TEST(report_test, any_value_in_the_trend_table_gives_a_page) {
  Folder f;
  std::string t = "species,period,tfactor,st_dev,count,spt,est,n_pos,n_098\n";
  const char* v[] = {"1e308", "Inf", "NA", "-1.7976931348623157e308", "4.9e-324", "-Inf"};
  for (int k = 0; k < 6; ++k)
    for (const char* per : {"1990", "2000", "2010"})
      t += "sp" + std::to_string(k) + "," + per + "," + v[k] + "," + v[(k + 1) % 6] + ",1,1,1,1,0\n";
  f.put("trend.csv", t);
  f.put("longterm.csv",
        "species,periods,slope,slope_se,slope_p,change,first,last,change_z,change_p,trend\n"
        "sp0,3,1e308,1,0.001,1e308,1e308,1e308,1e308,0.001,increase\n"
        "sp3,3,-1e308,1,0.001,-Inf,-1e308,4.9e-324,-Inf,0,decrease\n"
        "sp1,3,NA,NA,NA,NA,Inf,NA,NA,NA,stable\n");
  std::string page = f.report();
  EXPECT_EQ(parse_xml(markup(page)), "");
  for (const std::string& s : svg_fragments(page)) EXPECT_EQ(parse_xml(s), "") << s.substr(0, 200);
}

TEST(report_test, hostile_names_are_escaped_and_come_through_intact) {
  Folder f;
  std::string page = f.report();
  EXPECT_EQ(page.find(hostile), std::string::npos);
  EXPECT_EQ(count(page, "</script>"), 2u);  // the data and the script, nothing else
  EXPECT_NE(page.find("&lt;/script&gt;&lt;b&gt;x"), std::string::npos);
  // The embedded data: no "<" at all, and the names as they were.
  std::string js = embedded(page);
  EXPECT_EQ(js.find('<'), std::string::npos);
  EXPECT_NE(js.find("\\u003c/script\\u003e\\u003cb\\u003ex"), std::string::npos);
  nlohmann::json d = nlohmann::json::parse(js);
  std::vector<std::string> names = {hostile, comma, quotes, letters};
  EXPECT_EQ(d["species"].get<std::vector<std::string>>(), names);
  // The table, read back as XML text, shows them as they were, in the order of trend.csv.
  std::vector<std::string> shown;
  auto els = elements(page);
  for (const Element* e : with_class(els, "sp")) shown.push_back(e->text);
  EXPECT_EQ(shown, names);
  // So does the input file name in the summary.
  bool seen = false;
  for (const Element& e : els) seen = seen || (e.cls() == "name" && e.text == "</script><b>.csv");
  EXPECT_TRUE(seen);
}

TEST(report_test, na_values_get_no_point_and_their_own_mark) {
  Folder f;
  std::string page = f.report();
  auto els = elements(page);
  nlohmann::json d = nlohmann::json::parse(embedded(page));
  EXPECT_EQ(d["tf"][1], nlohmann::json::parse(R"([1, "NA", 0.5])"));
  EXPECT_EQ(d["n"][1], nlohmann::json::parse("[10, 0, 7]"));

  // The plot of "Acer, campestre" has points for 1990 and 2010 only, carrying the values.
  std::vector<std::string> pts;
  for (size_t i = 0; i < els.size(); ++i)
    if (els[i].name == "svg" && els[i].attr("id") == "plot-1")
      for (size_t k = i + 1; k < els.size() && els[k].name != "svg"; ++k)
        if (els[k].name == "circle" && els[k].attrs.count("data-tf"))
          pts.push_back(els[k].attr("data-period") + " " + els[k].attr("data-tf") + " " +
                        els[k].attr("data-sd") + " " + els[k].attr("data-count"));
  EXPECT_EQ(pts, (std::vector<std::string>{"1990 1 0.1 10", "2010 0.5 0.08 7"}));

  // Each map: three located samples (S4 has none); S3's phi_in, alpha and spnum_out and
  // its effort are NA: a hollow ring.
  size_t maps = 0;
  for (size_t i = 0; i < els.size(); ++i) {
    if (els[i].name != "svg" || els[i].cls() != "map") continue;
    ++maps;
    std::vector<std::string> marks;
    for (size_t k = i + 1; k < els.size() && els[k].name != "svg"; ++k)
      if (els[k].name == "circle" && els[k].cls().rfind("mk", 0) == 0)
        marks.push_back(els[k].cls() + (els[k].cls() == "mk na" ? "" : " " + els[k].attr("fill")));
    ASSERT_EQ(marks.size(), 3u) << els[i].attr("id");
    EXPECT_EQ(marks[2], "mk na") << els[i].attr("id");
    EXPECT_NE(marks[0].find("mk #"), std::string::npos);
  }
  EXPECT_EQ(maps, 4u);
  // The effort map shows the last period: S1 1.0 is the top of the scale, S2 0.75.
  EXPECT_NE(page.find("fill=\"#fde725\"><title>S1: 1</title>"), std::string::npos);
  // The histogram counts the three samples with a value and says one has none.
  EXPECT_EQ(with_class(els, "hbar").size(), 3u);
  EXPECT_NE(page.find("1 sample without a value is not counted"), std::string::npos);
  // The species without a row of longterm.csv shows dashes.
  EXPECT_NE(page.find("<td class=\"n\" data-v=\"\">\u2013</td>"), std::string::npos);
}

TEST(report_test, without_locations_the_page_says_so) {
  Folder f;
  f.drop("locations.csv");
  std::string page = f.report();
  EXPECT_NE(page.find("No locations were given"), std::string::npos);
  EXPECT_EQ(page.find("class=\"map\""), std::string::npos);
  EXPECT_EQ(parse_xml(markup(page)), "");
}

// The plots drawn up front: the species with slope p < 0.05, steepest first, ten at most.
TEST(report_test, the_steepest_significant_trends_are_plotted) {
  struct Case {
    std::vector<std::pair<double, double>> slopes;  // slope and its p per species
    std::vector<int> plotted;                       // species indices, in order
  };
  std::vector<Case> cases = {
      {{{0.1, 0.5}, {-0.2, 0.06}}, {}},
      {{{0.1, 0.01}, {-0.3, 0.04}, {0.2, 0.049}, {0.5, 0.05}}, {1, 2, 0}},
      {{{-1, 0},
        {-2, 0},
        {3, 0},
        {4, 0},
        {-5, 0},
        {6, 0},
        {-7, 0},
        {8, 0},
        {9, 0},
        {10, 0},
        {11, 0},
        {-0.5, 0}},
       {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    Folder f;
    std::string
        trend = "species,period,tfactor,st_dev,count,spt,est,n_pos,n_098\n",
        lt = "species,periods,slope,slope_se,slope_p,change,first,last,change_z,change_p,trend\n";
    for (size_t i = 0; i < c.slopes.size(); ++i) {
      char name[24];
      std::snprintf(name, sizeof name, "sp%02zu", i);
      for (int p : {1990, 2000, 2010})
        trend += std::string(name) + "," + std::to_string(p) + ",1.000,0.100,5,5.0,5.0,9,1\n";
      lt += std::string(name) + ",3," + std::to_string(c.slopes[i].first) + ",0.1," +
            std::to_string(c.slopes[i].second) + ",,1,1,,,\n";
    }
    f.put("trend.csv", trend);
    f.put("longterm.csv", lt);
    auto els = elements(f.report());
    std::vector<int> got;
    for (const Element& e : els)
      if (e.name == "figure" && e.attrs.count("data-i")) got.push_back(std::stoi(e.attr("data-i")));
    EXPECT_EQ(got, c.plotted);
  }
}

// The findings open the page: the trend categories, the effort warnings of periods.csv and
// the verdict of validation.csv, whose table follows in its own section.
TEST(report_test, findings_effort_and_validation_come_from_their_files) {
  Folder f;
  // The significant first species' trend is insufficient: it is counted, not plotted.
  std::string lt = longterm_csv;
  lt.replace(lt.find("0.04,2,0.2,0.6,3.5,0.0005,increase"), 34, "0.04,2,0.2,0.6,3.5,0.0005,insufficient");
  f.put("longterm.csv", lt);
  std::string page = f.report();
  EXPECT_LT(page.find("id=\"findings\""), page.find("id=\"summary\""));
  EXPECT_NE(page.find("<b>1</b> decreasing"), std::string::npos);
  EXPECT_NE(page.find("<b>1</b> stable"), std::string::npos);
  EXPECT_NE(page.find("<b>1</b> insufficient data"), std::string::npos);
  EXPECT_NE(page.find("<b>1</b> without a trend"), std::string::npos);  // no longterm row
  EXPECT_NE(page.find("1 species with insufficient data (too few records"), std::string::npos);
  std::vector<std::string> plotted;
  for (const Element& e : elements(page))
    if (e.name == "figure" && e.attrs.count("data-i")) plotted.push_back(e.attr("data-i"));
  EXPECT_EQ(plotted, std::vector<std::string>{"1"});
  EXPECT_NE(page.find("Not validated yet"), std::string::npos);
  EXPECT_NE(page.find("has no periods.csv"), std::string::npos);

  f.put("periods.csv",
        "period,samples,records,mean_effort,median_effort,benchmark_tfactor\n"
        "1990,10,40,0.3000,0.2500,1.0000\n2000,15,60,0.3500,0.3000,0.9000\n"
        "2010,20,90,0.3200,0.3000,0.7500\n");
  f.put("validation.csv",
        "group,replicates,stable_species,false_trend_rate,false_decline_rate,false_increase_rate,"
        "power_decline,power_increase,true_change,estimated_change\n"
        "all,20,400,0.3000,0.2500,0.0500,0.9000,0.8000,-0.3400,-0.4100\n"
        "rare,20,150,0.2000,0.1500,0.0500,0.7000,0.6000,-0.3400,-0.3000\n"
        "common,20,250,0.3600,0.3200,0.0400,0.9500,0.9000,-0.3400,-0.4500\n"
        "effort_grew,20,0,,,,,,,\n");
  page = f.report();
  auto els = elements(page);
  EXPECT_NE(page.find("Effort: samples recorded 10 in 1990, 20 in 2010"), std::string::npos);
  EXPECT_NE(page.find("mean factor drifts from 1.000 in 1990 to 0.750 in 2010"), std::string::npos);
  EXPECT_EQ(page.find("Effort: mean effort"), std::string::npos);  // 0.30 to 0.32 is even
  EXPECT_EQ(count(page, "Validation (20 replicates): 30% of stable species got a false trend "
                        "(25% declines, 5% increases); 90% of declines and 80% of increases were "
                        "found: trend calls are unreliable on this data set."),
            2u);  // in the findings and in its section
  size_t rows = 0;
  for (const Element& e : els) rows += e.name == "tr";
  EXPECT_GE(rows, 5u);
  size_t plots = 0;
  for (const Element* e : with_class(els, "small")) plots += e->name == "svg";
  EXPECT_EQ(plots, 4u);  // the four effort plots
  EXPECT_EQ(parse_xml(markup(page)), "");
}

TEST(report_test, a_faulty_folder_names_the_file_and_writes_no_report) {
  struct Case {
    const char* file;  // the file replaced (or removed, when text is null)
    const char* text;
    const char* expected;  // part of the message
  };
  const Case cases[] = {
      {"trend.csv", nullptr, "trend.csv"},
      {"samples.csv", nullptr, "samples.csv"},
      {"effort.csv", nullptr, "effort.csv"},
      {"longterm.csv", nullptr, "longterm.csv"},
      {"run.json", nullptr, "run.json"},
      {"run.json", "{\"tool\": ", "run.json: not valid JSON"},
      {"run.json", "[1, 2]", "run.json: not a JSON object"},
      {"trend.csv", "species,period,tfactor,count\na,1,1.0,3\n",
       "trend.csv:1: no column \"st_dev\""},
      {"trend.csv",
       "species,period,tfactor,st_dev,count,spt,est,n_pos,n_098\na,1,1.0,0.1,3,,,,\n"
       "a,2,x1,0.1,3,,,,\n",
       "trend.csv:3: column tfactor: not a number: 'x1'"},
      {"trend.csv",
       "species,period,tfactor,st_dev,count,spt,est,n_pos,n_098\na,1,1.0,0.1,3,,,,\n"
       "a,2,1.0,0.1,3,,,,\nb,1,1.0,0.1,3,,,,\nb,3,1.0,0.1,3,,,,\n",
       "trend.csv:5: period '3' of species 'b' where '2' was expected"},
      {"trend.csv",
       "species,period,tfactor,st_dev,count,spt,est,n_pos,n_098\na,1,1.0,0.1,3,,,,\n"
       "a,2,1.0,0.1,3,,,,\nb,1,1.0,0.1,3,,,,\n",
       "species 'b' has 1 periods, the first species 2"},
      {"trend.csv", "species,period,tfactor,st_dev,count,spt,est,n_pos,n_098\n",
       "trend.csv: no rows"},
      {"samples.csv",
       "sample,no_spp,phi_in,alpha,wgt_n2,phi_out,spnum_in,spnum_out,iter\nS1,1,0.5.1,1,1,1,1,1,"
       "1\n",
       "samples.csv:2: column phi_in: not a number: '0.5.1'"},
      {"locations.csv", "sample,x,y\nS1,1e,2\n", "locations.csv:2: column x: not a number: '1e'"},
  };
  for (const Case& c : cases) {
    Folder f;
    if (c.text)
      f.put(c.file, c.text);
    else
      f.drop(c.file);
    try {
      tf::write_report(f.dir());
      ADD_FAILURE() << c.expected << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
          << e.what() << "\n  expected: " << c.expected;
    }
    EXPECT_FALSE(f.has("report.html")) << c.expected;
  }
}

}  // namespace
