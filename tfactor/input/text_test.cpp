// Text as users hold it: tables in Latin-1, Windows-1252 and UTF-16 read as their UTF-8
// copy (whole and a byte at a time), bytes that are not UTF-8 named with their line, names
// in one normal form, invisible characters, missing-value spellings, console escapes.
#include "tfactor/input/text.h"

#include <gtest/gtest.h>

#include "tfactor/input/pieces.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using tf::test::pieces;

// Every field of the table, "|" between fields, "/" between records (the header first).
std::string fields(tf::Table& t) {
  // Each field is followed by its "|", the last one too, so an empty cell still shows: header a,b
  // with record 1,(empty) gives "a|b|/1||".
  std::string s;
  for (const auto& h : t.header()) s += h + "|";
  while (t.next()) {
    s += "/";
    for (int k = 0; k < t.fields(); ++k) s += std::string(t.field(k)) + "|";
  }
  return s;
}

// Each input byte becomes one 16-bit unit with a zero high byte, low byte first. That is right
// because Latin-1 bytes equal their code points: 0xE9 becomes E9 00, which is U+00E9. A
// Windows-1252 byte such as 0x80 would not come out as the euro sign.
std::string utf16le(const std::string& ascii_or_latin1) {
  std::string s = "\xFF\xFE";
  for (char c : ascii_or_latin1) s += c, s += '\0';
  return s;
}
// As utf16le, but with the high byte first, so 0xE9 becomes 00 E9 after the mark FE FF.
std::string utf16be(const std::string& ascii_or_latin1) {
  std::string s = "\xFE\xFF";
  for (char c : ascii_or_latin1) s += '\0', s += c;
  return s;
}

TEST(text_test, other_encodings_read_as_the_utf8_file) {
  const std::string utf8 = "sample,species\nFor\xC3\xAAt M\xC3\xBCller,An\xC3\xA9mone \xE2\x82\xAC\xC5\x93\n";
  // The part that Latin-1 and Windows-1252 write with the same bytes; each case below adds an
  // ending on which they differ or which one of them lacks.
  const std::string latin = "sample,species\nFor\xEAt M\xFCller,An\xE9mone ";
  struct Case {
    const char* label;
    std::string bytes;
    tf::Encoding enc;
    std::string want;  // UTF-8 text of the same table
  };
  // Byte 0xA4 is U+00A4 in Latin-1, hence C2 A4 here, while the euro sign and the oe ligature of
  // the cp1252 case (0x80, 0x9C) do not exist in Latin-1.
  const std::string want_latin = "sample,species\nFor\xC3\xAAt M\xC3\xBCller,An\xC3\xA9mone \xC2\xA4\n";
  // The two UTF-16 cases pass a flag that disagrees with the bytes on purpose: the byte-order mark
  // must win over it.
  const std::vector<Case> cases = {
      {"utf-8", utf8, tf::Encoding::utf8, utf8},
      {"latin1", latin + "\xA4\n", tf::Encoding::latin1, want_latin},
      {"cp1252", latin + "\x80\x9C\n", tf::Encoding::cp1252, utf8},
      {"utf-16le with its mark, flag utf-8", utf16le(latin + "\xA4\n"), tf::Encoding::utf8, want_latin},
      {"utf-16be with its mark, flag cp1252", utf16be(latin + "\xA4\n"), tf::Encoding::cp1252, want_latin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    tf::Table want("w.csv", c.want);
    std::string w = fields(want);
    // Pieces of one byte split every UTF-16 unit, and the odd size 3 makes some units straddle two
    // pieces, so the reader has to carry a partial character over.
    for (size_t k : {size_t(1), size_t(3), c.bytes.size()}) {
      tf::Table t("t.csv", pieces(c.bytes, k), c.enc);
      EXPECT_EQ(fields(t), w) << k;
    }
  }
}

TEST(text_test, bytes_that_cannot_be_read_are_named_with_their_line) {
  struct Case {
    const char* label;
    std::string bytes;
    tf::Encoding enc;
    // The start of the expected message; whatever follows it is not checked.
    std::string error;
  };
  // In the cut sequence the lead byte 0xC3 is followed by a comma instead of a continuation byte.
  // ED A0 80 would encode U+D800, a surrogate, which UTF-8 forbids. The UTF-16 input needs its
  // explicit length 7 because it holds zero bytes: the mark, two whole units, then 0x63 without
  // its second byte.
  const std::vector<Case> cases = {
      {"latin-1 read as utf-8", "sample,x\nTrois-Fontain\xE9s,1\n", tf::Encoding::utf8,
       "t.csv:2: not UTF-8 (byte 0xE9 in \"Trois-Fontain\\xe9s\"); save the file as UTF-8 or give "
       "--encoding latin1"},
      {"in the header", "sampl\xE9,x\nA,1\n", tf::Encoding::utf8,
       "t.csv:1: not UTF-8 (byte 0xE9 in \"sampl\\xe9\"); save the file as UTF-8 or give "
       "--encoding latin1"},
      {"a cut sequence", "sample,x\nA,1\nB\xC3,2\n", tf::Encoding::utf8,
       "t.csv:3: not UTF-8 (byte 0xC3 in \"B\\xc3\")"},
      {"a surrogate", "sample,x\n\xED\xA0\x80,1\n", tf::Encoding::utf8, "t.csv:2: not UTF-8 (byte 0xED"},
      {"cp1252 has no 0x81", "sample,x\nA\x81,1\n", tf::Encoding::cp1252,
       "t.csv:2: byte 0x81 cannot be read as CP1252"},
      {"utf-16 cut in half", std::string("\xFF\xFE" "a\0b\0c", 7), tf::Encoding::utf8,
       "t.csv:1: byte 0x63 cannot be read as UTF-16 (the file ends inside a character)"},
  };
  // Small pieces cut cells and lines apart, yet the message must still quote the whole cell and
  // give the right line.
  for (const Case& c : cases)
    for (size_t k : {size_t(1), size_t(7), c.bytes.size()}) {
      SCOPED_TRACE(c.label + std::string(", pieces of ") + std::to_string(k));
      try {
        // Construction and reading both stand inside the try, so the test does not depend on which
        // of them reports the fault.
        tf::Table t("t.csv", pieces(c.bytes, k), c.enc);
        while (t.next()) {
        }
        ADD_FAILURE() << "no error";
      } catch (const tf::DataError& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error);
      }
    }
}

TEST(text_test, names_forms_and_escapes) {
  // The same name twice: e followed by the combining acute accent U+0301 (CC 81), and the single
  // character U+00E9 (C3 A9).
  const std::string nfd = "Ane\xCC\x81mone", nfcf = "An\xC3\xA9mone";
  EXPECT_EQ(tf::nfc(nfd), nfcf);
  EXPECT_EQ(tf::nfc(nfcf), nfcf);
  EXPECT_EQ(tf::nfc("Quercus robur"), "Quercus robur");
  EXPECT_EQ(tf::casefold("QUERCUS Robur"), "quercus robur");
  EXPECT_EQ(tf::casefold("\xC3\x89" "rable"), "\xC3\xA9rable");

  uint32_t cp = 0;
  // The offset counts bytes: "Carex" takes 0 to 4, so the mark starts at 5.
  EXPECT_EQ(tf::format_char("Carex\xEF\xBB\xBF pendula", &cp), 5u);
  EXPECT_EQ(cp, 0xFEFFu);
  EXPECT_EQ(tf::format_char("Ca\xE2\x80\x8Brex", &cp), 2u);  // zero-width space
  EXPECT_EQ(cp, 0x200Bu);
  // Being outside ASCII is not enough to count as a format character.
  EXPECT_FALSE(tf::format_char(nfcf));

  // Just the two control bytes change; the printable text between them stays as it is.
  EXPECT_EQ(tf::escaped("\x1B]0;owned\x07 Carex"), "\\x1b]0;owned\\x07 Carex");
  EXPECT_EQ(tf::escaped("a\tb\nc\x7F"), "a\\x09b\\x0ac\\x7f");
  EXPECT_EQ(tf::escaped("a\nb", true), "a\nb");
  // C2 85 is valid UTF-8 for the control character U+0085 and is written by code point; a lone E9
  // is not UTF-8 and is written as a byte.
  EXPECT_EQ(tf::escaped("x\xC2\x85y \xE9"), "x\\u0085y \\xe9");
  EXPECT_EQ(tf::escaped(nfcf), nfcf);

  for (const char* m : {"", "  ", "NA", "N/A", "#N/A", "NaN", "NULL", "null", "-", " NA "})
    EXPECT_TRUE(tf::missing(m)) << m;
  // Case matters: "NA" and "NaN" are missing values, "na" and "Nan" are not.
  for (const char* m : {"na", "None", "0", "--", "NA NA", "Nan"}) EXPECT_FALSE(tf::missing(m)) << m;

  EXPECT_EQ(tf::parse_encoding("Latin1"), tf::Encoding::latin1);
  EXPECT_EQ(tf::parse_encoding("UTF-8"), tf::Encoding::utf8);
  EXPECT_EQ(tf::parse_encoding("windows-1252"), tf::Encoding::cp1252);
  // UTF-16 has no name to ask for it by; the byte-order mark selects it.
  EXPECT_FALSE(tf::parse_encoding("utf-16"));

  const std::vector<std::string> flags = {"--occurrences", "--locations", "--out", "--phi"};
  // One letter is lacking here, which is one edit and so within the limit of two.
  EXPECT_EQ(tf::did_you_mean("--occurences", flags), "--occurrences");
  EXPECT_EQ(tf::did_you_mean("--loactions", flags), "--locations");  // two letters swapped
  EXPECT_EQ(tf::did_you_mean("--ot", flags), "--out");
  EXPECT_EQ(tf::did_you_mean("--colour", flags), "");
  EXPECT_EQ(tf::did_you_mean("--out", flags), "");  // known already
}

}  // namespace
