// The console file prompts, the closing pause, the end of a run and failed writes.
#include "toolkit/prompts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "toolkit/testrun.h"

namespace {

const char* const notin = "\n  *** ERROR *** File does not exist\n Type another name\n";
const char* const notout = "\n  *** ERROR *** File already exists\n Type another name\n";
const char* const pausetext = "\n\nPress <RETURN> to exit\n\n\n----------------------\n";

std::string pad(std::string s, size_t w) {
  s.resize(w, ' ');
  return s;
}

std::string times(const std::string& s, int n) {
  std::string r;
  for (int k = 0; k < n; ++k) r += s;
  return r;
}

// Runs the prompts in a scratch folder that is the working folder meanwhile.
class prompts_test : public testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_ = buf;
    ASSERT_EQ(chdir(sc.dir().c_str()), 0);
    sc.write("data.txt", "the data\n");
    sc.write("old.txt", "keep me\n");
    ASSERT_EQ(mkdir(sc.path("sub").c_str(), 0755), 0);
    sc.write("sub/in.txt", "in a folder\n");
    ASSERT_EQ(symlink("target.txt", sc.path("dangling").c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_.c_str()), 0);
  }

  // The names in the scratch folder, subfolders included.
  std::set<std::string> listing() const {
    std::set<std::string> s;
    for (const auto& e : std::filesystem::recursive_directory_iterator(sc.dir()))
      s.insert(std::filesystem::relative(e.path(), sc.dir()).string());
    return s;
  }

  // filin with the typed lines; the console text and the name it returns.
  std::string filin(const std::string& typed, std::string& out, tk::In& f) {
    tk::Out o(&out);
    tk::In in{std::string_view(typed)};
    tk::Con con{in, o};
    std::string name;
    try {
      name = tk::filin(con, f);
    } catch (...) {
      o.flush();
      throw;
    }
    o.flush();
    return name;
  }
  std::string filout(const std::string& typed, std::string& out, tk::Out& f) {
    tk::Out o(&out);
    tk::In in{std::string_view(typed)};
    tk::Con con{in, o};
    std::string name;
    try {
      name = tk::filout(con, f);
    } catch (...) {
      o.flush();
      throw;
    }
    o.flush();
    return name;
  }

  tk::test::Scratch sc;
  std::string old_;
};

std::string firstline(tk::In& f) {
  std::string_view s;
  return f.line(s) ? std::string(s) : "<end>";
}

TEST_F(prompts_test, filin_asks_again_for_a_missing_file) {
  std::string out;
  tk::In f;
  EXPECT_EQ(filin("missing.txt\ndata.txt\n", out, f), pad("data.txt", 20));
  EXPECT_EQ(out, notin);
  EXPECT_EQ(firstline(f), "the data");
  f.close();
}

TEST_F(prompts_test, filin_refuses_unusable_names) {
  const char* bad[] = {
      "",             // empty
      "     ",        // blank
      "nodir/x.txt",  // a folder that does not exist
      "sub",          // a folder
      " data.txt",    // the leading blank is part of the name
      "data",
      "dangling",  // a link to nothing
  };
  for (const char* name : bad) {
    SCOPED_TRACE(std::string("[") + name + "]");
    std::string out;
    tk::In f;
    EXPECT_EQ(filin(std::string(name) + "\ndata.txt\n", out, f), pad("data.txt", 20));
    EXPECT_EQ(out, notin);
    EXPECT_EQ(firstline(f), "the data");
    f.close();
  }
  // Several in a row: one notice each, the question is not repeated.
  std::string out;
  tk::In f;
  EXPECT_EQ(filin("\nsub\nmissing\n\ndata.txt\n", out, f), pad("data.txt", 20));
  EXPECT_EQ(out, times(notin, 4));
  f.close();
}

TEST_F(prompts_test, filin_opens_good_names) {
  sc.write(" lead.txt", "leading blank\n");
  sc.write("abcdefghijklmnopqrst", "twenty\n");
  struct Case {
    const char* typed;
    const char* name;  // the 20 characters returned
    const char* first;
  };
  const Case cases[] = {
      {"data.txt   ", "data.txt", "the data"},
      {"data.txt\r", "data.txt", "the data"},  // a typed line ending in CR LF
      {" lead.txt", " lead.txt", "leading blank"},
      {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrst", "twenty"},  // cut to 20
      {"sub/in.txt", "sub/in.txt", "in a folder"},
      {"/dev/null", "/dev/null", "<end>"},  // a device opens for reading
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string out;
    tk::In f;
    EXPECT_EQ(filin(std::string(c.typed) + "\n", out, f), pad(c.name, 20));
    EXPECT_EQ(out, "");
    EXPECT_EQ(firstline(f), c.first);
    f.close();
  }
}

TEST_F(prompts_test, filin_at_the_end_of_input) {
  const auto before = listing();
  for (const char* typed : {"", "missing.txt\n", "missing.txt"}) {
    SCOPED_TRACE(typed);
    std::string out;
    tk::In f;
    EXPECT_THROW(filin(typed, out, f), tk::Fail);
    EXPECT_EQ(out, *typed ? notin : "");
  }
  EXPECT_EQ(listing(), before);
}

TEST_F(prompts_test, filout_never_touches_an_existing_file) {
  std::string out;
  tk::Out f;
  EXPECT_EQ(filout("old.txt\nnew.txt\n", out, f), pad("new.txt", 20));
  EXPECT_EQ(out, notout);
  EXPECT_EQ(sc.read("old.txt"), "keep me\n");
  // The new file exists, empty, as soon as the name is accepted.
  ASSERT_TRUE(sc.exists("new.txt"));
  EXPECT_EQ(sc.read("new.txt"), "");
  f.put("written");
  f.endl();
  f.close();
  EXPECT_EQ(sc.read("new.txt"), "written\n");
}

TEST_F(prompts_test, filout_refuses_unusable_names) {
  const auto before = listing();
  const char* bad[] = {
      "",             // empty
      "     ",        // blank
      "nodir/x.txt",  // a folder that does not exist
      "sub",          // a folder
      "data.txt",     // an existing file
      "old.txt   ",   // trailing blanks do not count
      "dangling",     // a link: creating would make its target
  };
  for (const char* name : bad) {
    SCOPED_TRACE(std::string("[") + name + "]");
    std::string out;
    tk::Out f;
    EXPECT_EQ(filout(std::string(name) + "\nfresh.txt\n", out, f), pad("fresh.txt", 20));
    EXPECT_EQ(out, notout);
    f.close();
    std::filesystem::remove(sc.path("fresh.txt"));
  }
  EXPECT_EQ(listing(), before);
  EXPECT_EQ(sc.read("data.txt"), "the data\n");
  EXPECT_EQ(sc.read("old.txt"), "keep me\n");
  EXPECT_FALSE(sc.exists("target.txt"));
  EXPECT_FALSE(sc.exists("nodir"));
}

TEST_F(prompts_test, filout_creates_good_names) {
  struct Case {
    const char* typed;
    const char* name;  // the 20 characters returned
    const char* file;  // the file that appears
  };
  const Case cases[] = {
      {"x.txt   ", "x.txt", "x.txt"},
      {"y.txt\r", "y.txt", "y.txt"},
      {" lead.txt", " lead.txt", " lead.txt"},
      {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
      {"sub/out.txt", "sub/out.txt", "sub/out.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto want = listing();
    want.insert(c.file);
    std::string out;
    tk::Out f;
    EXPECT_EQ(filout(std::string(c.typed) + "\n", out, f), pad(c.name, 20));
    EXPECT_EQ(out, "");
    EXPECT_EQ(listing(), want);
    EXPECT_EQ(sc.read(c.file), "");
    f.close();
  }
}

TEST_F(prompts_test, filout_at_the_end_of_input) {
  const auto before = listing();
  for (const char* typed : {"", "old.txt\n"}) {
    SCOPED_TRACE(typed);
    std::string out;
    tk::Out f;
    EXPECT_THROW(filout(typed, out, f), tk::Fail);
    EXPECT_EQ(out, *typed ? notout : "");
  }
  EXPECT_EQ(listing(), before);
}

TEST_F(prompts_test, file_names) {
  EXPECT_EQ(tk::fname(pad("abc", 20)), "abc");
  EXPECT_EQ(tk::fname(pad("  a b", 20)), "  a b");
  EXPECT_EQ(tk::fname(pad("", 20)), "");
  EXPECT_EQ(tk::fname("abc"), "abc");
}

// The closing pause: its notice, one line read, the end of the run with status 0.
TEST_F(prompts_test, hold) {
  for (const char* typed : {"anything at all\n", "\n", "x"}) {
    SCOPED_TRACE(typed);
    std::string out;
    tk::Out o(&out);
    tk::In in{std::string_view(typed)};
    tk::Con con{in, o};
    try {
      tk::hold(con, {});
      ADD_FAILURE() << "hold returned";
    } catch (const tk::Exit& e) {
      EXPECT_EQ(e.status, 0);
    }
    o.flush();
    EXPECT_EQ(out, pausetext);
  }
}

TEST_F(prompts_test, hold_at_the_end_of_input) {
  std::string out;
  tk::Out o(&out);
  tk::In in{std::string_view("")};
  tk::Con con{in, o};
  EXPECT_THROW(tk::hold(con, {}), tk::Fail);
  o.flush();
  EXPECT_EQ(out, pausetext);
}

TEST_F(prompts_test, hold_closes_open_files) {
  tk::Out f;
  ASSERT_TRUE(tk::openout("held.txt", f));
  f.put("last line");
  f.endl();
  std::string out;
  tk::Out o(&out);
  tk::In in{std::string_view("\n")};
  tk::Con con{in, o};
  EXPECT_THROW(tk::hold(con, {&f}), tk::Exit);
  EXPECT_FALSE(f.isopen());
  EXPECT_EQ(sc.read("held.txt"), "last line\n");
}

TEST_F(prompts_test, open_directly) {
  tk::In i;
  EXPECT_TRUE(tk::openin("data.txt", i));
  i.close();
  EXPECT_FALSE(tk::openin("", i));
  EXPECT_FALSE(tk::openin("sub", i));
  EXPECT_FALSE(tk::openin("missing", i));
  tk::Out o;
  EXPECT_FALSE(tk::openout("", o));
  EXPECT_FALSE(tk::openout("old.txt", o));
  EXPECT_FALSE(tk::openout("sub", o));
  EXPECT_FALSE(tk::openout("dangling", o));
  EXPECT_TRUE(tk::openout("made.txt", o));
  o.close();
  EXPECT_EQ(sc.read("old.txt"), "keep me\n");
  EXPECT_FALSE(sc.exists("target.txt"));
}

// A write that fails (a full disk) is never taken for success.
TEST_F(prompts_test, failed_writes_throw) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  {
    tk::Out good, bad;
    ASSERT_TRUE(tk::openout("good.txt", good));
    bad.bind(::open("/dev/full", O_WRONLY), "/dev/full");
    good.put("kept");
    good.endl();
    bad.put("lost");
    bad.endl();
    EXPECT_THROW(tk::closeall({&bad, &good}), tk::Fail);
    EXPECT_FALSE(good.isopen());
    EXPECT_FALSE(bad.isopen());
  }
  {
    tk::Out bad;
    bad.bind(::open("/dev/full", O_WRONLY), "/dev/full");
    bad.put("x");
    EXPECT_THROW(bad.flush(), tk::Fail);
  }
  {
    tk::Out bad;
    bad.bind(::open("/dev/full", O_WRONLY), "/dev/full");
    bad.put("x");
    EXPECT_THROW(bad.close(), tk::Fail);
  }
  {
    // More than any buffer holds: the failure shows, whether while writing or at close.
    tk::Out bad;
    bad.bind(::open("/dev/full", O_WRONLY), "/dev/full");
    const std::string line(79, 'x');
    auto fill = [&] {
      for (int k = 0; k < 100000; ++k) {
        bad.put(line);
        bad.endl();
      }
      bad.close();
    };
    EXPECT_THROW(fill(), tk::Fail);
  }
}

// The top level: the report of a failed run and the status of each ending.
TEST_F(prompts_test, runmain_reports_and_picks_the_status) {
  testing::internal::CaptureStderr();
  int st = tk::runmain("velmoran", [](tk::Con&) { throw tk::Fail("end of console input"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "velmoran: end of console input\n");
  EXPECT_EQ(st, 1);

  testing::internal::CaptureStderr();
  st = tk::runmain("quendira", [](tk::Con&) { throw tk::Exit{0}; });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(st, 0);
}

}  // namespace
