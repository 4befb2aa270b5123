// Reading delimited tables: the input variants, line numbers, the errors and chunk
// boundaries, each input read whole, one byte at a time, seven bytes at a time and from a
// file.
#include "tfactor/input/table.h"

#include <gtest/gtest.h>

#include "tfactor/input/pieces.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Make = std::function<std::unique_ptr<tf::Table>(const std::string&)>;

using tf::test::pieces;

// Each call overwrites the same path, so the table made from one text must be finished before the
// next text is written. Binary mode keeps CR LF byte for byte, and the unnamed stream closes at
// the end of its statement, so the bytes are written out before the path is returned.
std::string file_with(const std::string& text) {
  std::string path = testing::TempDir() + "tfactor_table_test.csv";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The ways of reading a text, by name.
const std::vector<std::pair<std::string, Make>> kWays = {
    {"whole", [](const std::string& s) { return std::make_unique<tf::Table>("t.csv", s); }},
    {"bytes1",
     [](const std::string& s) { return std::make_unique<tf::Table>("t.csv", pieces(s, 1)); }},
    {"bytes7",
     [](const std::string& s) { return std::make_unique<tf::Table>("t.csv", pieces(s, 7)); }},
    {"file", [](const std::string& s) { return std::make_unique<tf::Table>(file_with(s)); }},
};

// Writes line breaks as visible characters, so that a quoted field spanning lines can be matched
// in the expected strings: a CR LF between 3 and 4 shows as 3\r\n4. Everything else passes through
// unchanged, quotes included.
std::string shown(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    if (c == '\n')
      r += "\\n";
    else if (c == '\r')
      r += "\\r";
    else
      r += c;
  }
  return r;
}

// "line:field|field|..." for the current record.
std::string record(const tf::Table& t) {
  std::string r = std::to_string(t.line()) + ":";
  for (int k = 0; k < t.fields(); ++k) r += (k ? "|" : "") + shown(t.field(k));
  return r;
}

// The delimiter, the header as a record, every record, and the error that ended the
// reading (its message without the file, which differs between the ways).
Lines slurp(const Make& make, const std::string& text) {
  Lines got;
  // Construction sits inside the try because it reads the header and can fail there: empty text
  // yields a single "error 0" entry and no delimiter line.
  try {
    auto t = make(text);
    got.push_back(std::string("delim ") +
                  (t->delimiter() == '\t' ? "tab" : std::string(1, t->delimiter())));
    // Until the first next() the current record is the header, so record() can show it with its
    // own line number.
    got.push_back(record(*t));
    while (t->next()) got.push_back(record(*t));
  } catch (const tf::DataError& e) {
    // Records read before the fault are already in the list, so a case also checks that they were
    // delivered.
    got.push_back("error " + std::to_string(e.line) + ": " + e.what_only);
  }
  return got;
}

struct Case {
  const char* what;
  std::string text;
  Lines want;
};

// One expected result serves all four ways, so a result that depends on where the reads are split
// fails here. EXPECT_EQ lets the remaining ways and cases run after a failure.
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases)
    for (const auto& [way, make] : kWays)
      EXPECT_EQ(slurp(make, c.text), c.want) << c.what << ", read " << way;
}

TEST(table_test, variants) {
  check({
      {"comma",
       "sample,taxon,year\nV1,Aceps,1996\nV2,Carbe,1997\n",
       {"delim ,", "1:sample|taxon|year", "2:V1|Aceps|1996", "3:V2|Carbe|1997"}},
      {"tab, commas and semicolons in fields",
       "sample\ttaxon\nV 1\tA,b;c\n",
       {"delim tab", "1:sample|taxon", "2:V 1|A,b;c"}},
      {"semicolon",
       "sample;taxon\nV1;Aceps, sp.\n",
       {"delim ;", "1:sample|taxon", "2:V1|Aceps, sp."}},
      {"the most frequent of them", "a;b;c,d\n1;2;3,4\n", {"delim ;", "1:a|b|c,d", "2:1|2|3,4"}},
      {"a delimiter inside header quotes does not count",
       "\"a,b\";c\n1;2\n",
       {"delim ;", "1:a,b|c", "2:1|2"}},
      {"doubled quotes in a quoted header field",
       "\"a\"\",b\";c\n1;2\n",
       {"delim ;", "1:a\",b|c", "2:1|2"}},
      {"quotes with delimiters and doubled quotes",
       "\"s,a\",t\n\"x,y\",\"say \"\"hi\"\"\"\n",
       {"delim ,", "1:s,a|t", "2:x,y|say \"hi\""}},
      {"line breaks inside quotes",
       "a,b\n\"one\ntwo\",x\n\"3\r\n4\",\"\n\"\nlast,z\n",
       {"delim ,", "1:a|b", "2:one\\ntwo|x", "4:3\\r\\n4|\\n", "7:last|z"}},
      {"BOM", "\xEF\xBB\xBFname,n\nx,1\n", {"delim ,", "1:name|n", "2:x|1"}},
      {"BOM before a quoted header field",
       "\xEF\xBB\xBF\"a;b\",c\n1,2\n",
       {"delim ,", "1:a;b|c", "2:1|2"}},
      {"CR LF", "a,b\r\n1,\"2\"\r\n3,4\r\n", {"delim ,", "1:a|b", "2:1|2", "3:3|4"}},
      {"carriage returns at the ends of fields drop",
       "a,b\n\rx\r,y\r\r\n1\r2,\r\n",
       {"delim ,", "1:a|b", "2:x|y", "3:1\\r2|"}},
      {"no line break at the end", "a,b\n1,2", {"delim ,", "1:a|b", "2:1|2"}},
      {"no line break after a quoted field", "a,b\n1,\"2\"", {"delim ,", "1:a|b", "2:1|2"}},
      {"empty lines", "\na,b\n\n1,2\n\r\n\n3,4\n\n", {"delim ,", "2:a|b", "4:1|2", "7:3|4"}},
      {"empty fields", "a,b,c\n,,\n\"\",,\"\"\n", {"delim ,", "1:a|b|c", "2:||", "3:||"}},
      {"empty tab fields", "a\tb\tc\n\t\tx\n", {"delim tab", "1:a|b|c", "2:||x"}},
      {"blanks stay", "x,y\n a , b \n", {"delim ,", "1:x|y", "2: a | b "}},
      {"30-character names with blanks",
       "Sample name with 30 characters,Species names of 30 characters\n"
       "A sample name of thirty chars.,\"Quercus robur, subsp. robur xy\"\n",
       {"delim ,", "1:Sample name with 30 characters|Species names of 30 characters",
        "2:A sample name of thirty chars.|Quercus robur, subsp. robur xy"}},
      {"one column",
       "species\nAceps\nCarex, sp.; agg.\n\"q\"\n",
       {"delim ,", "1:species", "2:Aceps", "3:Carex, sp.; agg.", "4:q"}},
  });
}

TEST(table_test, errors) {
  // The length is given because a constructor from a plain literal would stop at the NUL; the 14
  // bytes are 4 + 4 + 6 for the three lines.
  std::string nul("a,b\n1,2\n3,x\0y\n", 14);
  check({
      {"too few fields",
       "a,b\n1,2\n3\n",
       {"delim ,", "1:a|b", "2:1|2", "error 3: 1 field, the header has 2"}},
      {"too many fields after a quoted line break",
       "a,b\n\"x\ny\",2,3\n",
       {"delim ,", "1:a|b", "error 2: 3 fields, the header has 2"}},
      {"a line of blanks is a record",
       "a,b\n1,2\n  \n",
       {"delim ,", "1:a|b", "2:1|2", "error 3: 1 field, the header has 2"}},
      {"unterminated quote",
       "a,b\n1,2\n\"open,3\nmore\n",
       {"delim ,", "1:a|b", "2:1|2",
        "error 3: a quoted field is not closed at the end of the file"}},
      {"NUL", nul, {"delim ,", "1:a|b", "2:1|2", "error 3: NUL byte in the text"}},
      {"NUL in the header", std::string("a\0,b\n", 5), {"error 1: NUL byte in the text"}},
      {"quote inside an unquoted field",
       "a,b\n1,x\"y\n",
       {"delim ,", "1:a|b",
        "error 2: misplaced quote: a field with quotes must be quoted as a whole, its own "
        "quotes doubled"}},
      {"text after a closing quote, on the field's last line",
       "a,b\n\"1\n2\" ,x\n",
       {"delim ,", "1:a|b",
        "error 3: misplaced quote: a field with quotes must be quoted as a whole, its own "
        "quotes doubled"}},
      {"empty file", "", {"error 0: no header line (the file is empty)"}},
      {"only empty lines", "\n\r\n\n", {"error 0: no header line (the file is empty)"}},
  });
}

TEST(table_test, error_messages) {
  EXPECT_STREQ(tf::DataError("f.csv", 7, "bad").what(), "f.csv:7: bad");
  EXPECT_STREQ(tf::DataError("f.csv", 0, "bad").what(), "f.csv: bad");

  // A repeated name is no fault on opening; it becomes one when that column is asked for.
  tf::Table t("t.csv", "sample,taxon,year,taxon\n");
  EXPECT_THROW(t.column("taxon"), tf::DataError);  // two columns of one name
  EXPECT_EQ(t.find("year"), 2);
  EXPECT_EQ(t.find(" Year"), 2);  // trimmed and case-blind when no name is equal
  try {
    t.column("species");
    ADD_FAILURE() << "no error";
  } catch (const tf::DataError& e) {
    EXPECT_STREQ(e.what(),
                 "t.csv:1: no column \"species\" (columns found: sample, taxon, year, taxon)");
  }

  for (const char* path : {"/nonexistent/x.csv", "/"}) {
    try {
      tf::Table missing(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const tf::DataError& e) {
      EXPECT_EQ(e.file, path);
      EXPECT_EQ(e.line, 0);
      // path[1] is the terminating NUL for "/" alone, which selects the message for a directory.
      EXPECT_EQ(e.what_only,
                path[1] ? "cannot open: No such file or directory" : "cannot read: Is a directory");
    }
  }
}

// Inputs longer than a chunk (1 MiB): a header longer than a chunk, records and quoted
// line breaks across chunk borders, read whole and from a file.
TEST(table_test, chunk_borders) {
  // One and a half chunks long, so the header's first field cannot fit in one.
  std::string name(1536 * 1024, 'h');
  std::string text = "\"" + name + "\",b\n";
  Lines want = {"delim ,", "1:" + name + "|b"};
  int64_t line = 2;
  for (int i = 0; i < 40000; ++i) {
    std::string v = "v" + std::to_string(i);
    if (i % 7 == 0) {
      text += "\"" + v + "\n" + v + "\",x\r\n";
      want.push_back(std::to_string(line) + ":" + v + "\\n" + v + "|x");
      line += 2;
    } else {
      text += v + ",\"a,\"\"" + v + "\"\"\"\n";
      want.push_back(std::to_string(line) + ":" + v + "|a,\"" + v + "\"");
      line += 1;
    }
  }
  // Checks the set-up: past 2 MiB a chunk border also falls among the records, after the one
  // inside the header.
  EXPECT_GT(text.size(), size_t(2) << 20);
  // The indexes pick "whole" and "file" from kWays, so they depend on its order.
  EXPECT_EQ(slurp(kWays[0].second, text), want);
  EXPECT_EQ(slurp(kWays[3].second, text), want);
}

TEST(table_test, trim) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {" \t ", ""}, {"a", "a"}, {" a b ", "a b"}, {"\ta\t \t", "a"}, {"a\n", "a\n"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(tf::trim(in), out) << "'" << in << "'";
}

}  // namespace
