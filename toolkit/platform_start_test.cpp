// Windows command lines split as Windows programs split them, with the one change for a
// backslash before a closing quote; and the console-ownership switch of the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/platform.h"

namespace {

using Args = std::vector<std::string>;

TEST(platform_start, command_lines_split_as_windows_programs_split_them) {
  struct Case {
    const char* line;
    Args args;
  };
  const Case cases[] = {
      {"", {""}},
      {"tfactor.exe", {"tfactor.exe"}},
      {"  tfactor.exe  ", {"", "tfactor.exe"}},  // a blank first: an empty program name
      // The program name: quotes around it, backslashes as they are.
      {R"("C:\Program Files\t\tfactor.exe" run)", {R"(C:\Program Files\t\tfactor.exe)", "run"}},
      {R"(C:\t\tfactor.exe run)", {R"(C:\t\tfactor.exe)", "run"}},
      {"t a\tb   c", {"t", "a", "b", "c"}},
      {R"(t "a b" c)", {"t", "a b", "c"}},
      {R"(t a"b c"d)", {"t", "ab cd"}},
      {R"(t "")", {"t", ""}},
      {R"(t "" "")", {"t", "", ""}},
      // Backslashes not before a quote are as they are.
      {R"(t C:\a\b\ c\\)", {"t", R"(C:\a\b\)", R"(c\\)"}},
      {R"(t "C:\my data\x.csv")", {"t", R"(C:\my data\x.csv)"}},
      // Before a quote: 2n give n and the quote is a quote mark; 2n + 1 give n and a quote.
      {R"(t a\"b)", {"t", R"(a"b)"}},
      {R"(t a\\"b c")", {"t", R"(a\b c)"}},
      {R"(t a\\\"b)", {"t", R"(a\"b)"}},
      {R"(t "a\"b c")", {"t", R"(a"b c)"}},
      {R"(t "C:\dir\\")", {"t", R"(C:\dir\)"}},
      // "" within quotes: a literal quote, and the quoted part ends there.
      {R"(t "a""b" c)", {"t", R"(a"b c)"}},
      {R"(t "a""b c")", {"t", R"(a"b)", "c"}},
      {R"(t """)", {"t", R"(")"}},
      // The change: a backslash before a closing quote is a backslash (cmd's completion of a
      // folder), whether the argument ends the line or another follows.
      {R"(t --out "my results\")", {"t", "--out", R"(my results\)"}},
      {R"(t --out "my results\" --quiet)", {"t", "--out", R"(my results\)", "--quiet"}},
      {R"(t "C:\a b\\\" x)", {"t", R"(C:\a b\\)", "x"}},
      // What it costs: an escaped quote before a blank within quotes now closes them (no
      // file name holds a quote).
      {R"(t "a\" b")", {"t", R"(a\)", "b"}},
      // Names beyond ASCII are bytes that never split.
      {"t \"donn\xc3\xa9" "es \xe2\x82\xac\\\"", {"t", "donn\xc3\xa9" "es \xe2\x82\xac\\"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tk::splitcommandline(c.line), c.args) << c.line;
}

TEST(platform_start, the_test_switch_makes_a_console_ones_own) {
  ::setenv("CHAIN_OWN_CONSOLE", "1", 1);
  EXPECT_TRUE(tk::ownsconsole());
  ::setenv("CHAIN_OWN_CONSOLE", "0", 1);
  EXPECT_FALSE(tk::ownsconsole());  // on Linux never otherwise
  ::unsetenv("CHAIN_OWN_CONSOLE");
  EXPECT_FALSE(tk::exefolder().empty());
}

}  // namespace
