// The staging folder against the file-system cases that lose or misplace work: links as
// the target, existing empty folders, the working folder, missing parents, stale staging
// folders of stopped processes, two writers of one target.
#include "tfactor/output/staging.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

#include "toolkit/testrun.h"

namespace {

namespace fs = std::filesystem;
using tk::test::Scratch;

// Writes one file into the staging folder, as the commands do.
void put(const tf::Staging& s, const std::string& name) {
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // a commit moves it.
  std::ofstream(s.dir() / name) << name;
}

// Sorted because directory order is unspecified. Hidden names are listed too, so a staging folder
// left behind makes a comparison fail.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

TEST(staging, names_of_staging_folders) {
  long pid = 0;
  EXPECT_TRUE(tf::staging_name(".res.partial-123-abcDEF", &pid));
  EXPECT_EQ(pid, 123);
  EXPECT_TRUE(tf::staging_name(".partial-7-x1y2z3", &pid));
  EXPECT_EQ(pid, 7);
  // Each name breaks one rule: no leading dot, no digits, a suffix of three characters instead of
  // six, a letter after the digits, no dot before "partial-", and the empty string.
  for (const char* s : {"res.partial-1-abcdef", ".res.partial--abcdef", ".res.partial-1-abc",
                        ".res.partial-1x-abcdef", ".respartial-1-abcdef", ""})
    EXPECT_FALSE(tf::staging_name(s, nullptr)) << s;
}

TEST(staging, new_folder_with_parents_and_the_umask) {
  Scratch sc;
  // The umask is set before the constructor runs, since that is where the mode of a new folder is
  // taken: 0777 without 022 gives 0755. It belongs to the whole process, so it is put back
  // afterwards.
  mode_t old = ::umask(022);
  std::vector<std::string> notes;
  {
    tf::Staging s(sc.path("a/b/res"), [&](const std::string& n) { notes.push_back(n); });
    put(s, "run.json");
    s.commit();
  }
  ::umask(old);
  EXPECT_EQ(entries(sc.path("a/b/res")), std::vector<std::string>{"run.json"});
  EXPECT_EQ(entries(sc.path("a/b")), std::vector<std::string>{"res"});
  EXPECT_EQ(unsigned(fs::status(sc.path("a/b/res")).permissions()) & 0777u, 0755u);
  EXPECT_TRUE(notes.empty());
  // Not committed: the folder and the parents made for it go, what was there stays.
  { tf::Staging s(sc.path("a/x/y/res"), {}); put(s, "run.json"); }
  // The destructor removes a/x/y before a/x, as a folder must be empty to go; "a" existed before
  // this run and is not on its list.
  EXPECT_EQ(entries(sc.path("a")), std::vector<std::string>{"b"});
}

TEST(staging, existing_targets) {
  Scratch sc;
  fs::create_directory(sc.path("empty"));
  // A mode unlike the usual 0755, so the check after the commit shows that the target's own mode
  // was carried over to the folder that replaced it.
  fs::permissions(sc.path("empty"), fs::perms(0750));
  fs::create_directory(sc.path("full"));
  sc.write("full/x", "x");
  sc.write("file", "f");
  fs::create_directory(sc.path("dir"));
  fs::create_directory_symlink(sc.path("dir"), sc.path("link"));
  fs::create_symlink(sc.path("file"), sc.path("filelink"));
  // A link to nothing takes the same path as a link to a file: what it leads to is not a folder,
  // so it is refused.
  fs::create_symlink(sc.path("nowhere"), sc.path("dangling"));
  {
    tf::Staging s(sc.path("empty"), {});
    put(s, "a.csv");
    s.commit();
  }
  EXPECT_EQ(entries(sc.path("empty")), std::vector<std::string>{"a.csv"});
  EXPECT_EQ(unsigned(fs::status(sc.path("empty")).permissions()) & 0777u, 0750u);
  struct Bad {
    const char* name;
    const char* says;
  };
  // "full" is refused by the sweep of the target, which meets an entry that is not a staging
  // folder; "file" by the type check; both links before either of these.
  for (const Bad& b : {Bad{"full", "exists and is not empty"}, Bad{"file", "not a folder"},
                       Bad{"filelink", "which is not a folder (the link is left"},
                       Bad{"dangling", "which is not a folder (the link is left"}}) {
    try {
      tf::Staging s(sc.path(b.name), {});
      ADD_FAILURE() << b.name;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
      // The message has to name the path as the user typed it, not the place a link leads to.
      EXPECT_NE(std::string(e.what()).find(b.name), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(fs::is_symlink(sc.path("filelink")));
  EXPECT_TRUE(fs::is_symlink(sc.path("dangling")));
  EXPECT_EQ(sc.read("file"), "f");
  // A link to a folder is followed and said; the link stays a link.
  std::vector<std::string> notes;
  {
    // The link is resolved first, so staging happens beside "dir" and the rename replaces "dir",
    // not the link.
    tf::Staging s(sc.path("link"), [&](const std::string& n) { notes.push_back(n); });
    put(s, "a.csv");
    s.commit();
  }
  EXPECT_TRUE(fs::is_symlink(sc.path("link")));
  EXPECT_EQ(entries(sc.path("dir")), std::vector<std::string>{"a.csv"});
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("is a link to"), std::string::npos);
  // The listing of the whole scratch folder also shows that neither the refused targets nor the
  // finished runs left a staging folder.
  EXPECT_EQ(entries(sc.dir()),
            (std::vector<std::string>{"dangling", "dir", "empty", "file", "filelink", "full", "link"}));
}

TEST(staging, the_working_folder_is_filled_in_place) {
  Scratch sc;
  fs::create_directory(sc.path("here"));
  // The working folder belongs to the whole process, so it is kept here and restored below for the
  // tests that follow.
  fs::path was = fs::current_path();
  fs::current_path(sc.path("here"));
  {
    tf::Staging s(".", {});
    // The target holds the working folder and cannot be replaced by a rename, so the staging
    // folder must lie inside it.
    EXPECT_EQ(s.dir().parent_path(), fs::current_path());
    put(s, "b.csv"), put(s, "run.json");
    s.commit();
  }
  fs::current_path(was);
  // Both files were moved up one by one, and the emptied staging folder is gone.
  EXPECT_EQ(entries(sc.path("here")), (std::vector<std::string>{"b.csv", "run.json"}));
}

TEST(staging, stale_folders_go_and_live_ones_stay) {
  Scratch sc;
  // A process id that runs no longer: a child that has ended.
  pid_t dead = ::fork();
  // _exit ends the child without running exit handlers or flushing the output buffers it copied
  // from the test process.
  if (dead == 0) ::_exit(0);
  // A failed fork gives -1, which must not go into the names below. The wait that follows also
  // reaps the child; until then its process id would still exist.
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string stale = ".res.partial-" + std::to_string(dead) + "-abcdef";
  // The parent of the test process stands in for another live run.
  const std::string live = ".res.partial-" + std::to_string(::getppid()) + "-abcdef";
  // Staging for "res" also clears stale folders of other targets in the same parent, since that
  // sweep takes every name starting with a dot that staging_name accepts.
  const std::string other = ".other.partial-" + std::to_string(dead) + "-xyzxyz";
  // The folder inside makes the stale one non-empty, so its removal has to be recursive.
  fs::create_directories(sc.path(stale + "/native"));
  fs::create_directory(sc.path(live));
  fs::create_directory(sc.path(other));
  // Looks similar but has no process id, so staging_name rejects it and the sweep leaves it alone.
  fs::create_directory(sc.path(".keep.partial-x"));
  std::vector<std::string> notes;
  {
    tf::Staging s(sc.path("res"), [&](const std::string& n) { notes.push_back(n); });
    put(s, "run.json");
    s.commit();
  }
  EXPECT_FALSE(fs::exists(sc.path(stale)));
  EXPECT_FALSE(fs::exists(sc.path(other)));
  EXPECT_TRUE(fs::exists(sc.path(live)));
  EXPECT_TRUE(fs::exists(sc.path(".keep.partial-x")));
  // One note for each of the two stale folders. Their order follows the directory listing, so the
  // next check looks for words that both notes share.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_NE(notes[0].find("left by a run that stopped"), std::string::npos) << notes[0];
  // Inside an existing target, a live staging folder means another writer.
  fs::create_directory(sc.path("busy"));
  fs::create_directory(sc.path("busy/.partial-" + std::to_string(::getppid()) + "-abcdef"));
  EXPECT_THROW(tf::Staging(sc.path("busy"), {}), std::runtime_error);
}

TEST(staging, two_writers_of_one_target) {
  Scratch sc;
  // A missing target must not be replaced once it has appeared; an existing one may be replaced
  // only while it is empty.
  for (bool existing : {false, true}) {
    const std::string out = sc.path(existing ? "old" : "new");
    if (existing) fs::create_directory(out);
    // Both pass the constructor because the target is still missing or empty. The second does not
    // sweep away the first's staging folder, as that carries the id of this very process; the
    // random endings keep the two apart.
    tf::Staging a(out, {}), b(out, {});
    put(a, "a.csv"), put(b, "b.csv");
    a.commit();
    try {
      // The target now holds a.csv, so the move fails, and b removes its own staging folder before
      // it throws.
      b.commit();
      ADD_FAILURE() << "the second writer replaced the first";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("another run wrote this folder"), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(entries(out), std::vector<std::string>{"a.csv"});
  }
  // Just the two targets remain: a's staging folders became them, and b's were discarded.
  EXPECT_EQ(entries(sc.dir()), (std::vector<std::string>{"new", "old"}));
}

}  // namespace
