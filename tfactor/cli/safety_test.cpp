// tfactor as a program against what loses or misplaces work: links, odd targets, full and
// read-only disks, two runs at once, pipes and standard input as inputs, lines without end,
// an inflate bomb, and SIGINT or SIGTERM at every stage (stopped at named points by the test
// build's pause hook, so that no timing is guessed). Each case checks the exit status and
// message, that nothing was written outside the target and that no staging or scratch
// folder is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/testrun.h"

namespace {

namespace fs = std::filesystem;
using tk::test::Scratch;
using tk::test::slurp;

// What a run of the program gave.
struct Ran {
  int status = -1;      // exit status, or 128 + signal
  std::string out, err;
  long peak_mb = 0;     // the child's peak resident memory
};

// How to run it: the working folder, standard input, and the pause point with the signal
// to send once the program has paused there.
struct How {
  std::string dir;
  int in = -1;              // a descriptor for standard input (default: /dev/null)
  std::string pause;        // TFACTOR_PAUSE_AT
  int sig = 0;              // sent at the pause (or at once when `when` says so)
  std::function<void(pid_t)> when;     // called at the start, in place of waiting for a pause
  std::function<void(pid_t)> atpause;  // called at the pause in place of sending the signal
  std::string shell;        // run through /bin/bash -c with this text instead of argv
  std::string tmpdir;       // TMPDIR, the system's temporary folder for the program
};

Ran tfactor(const std::vector<std::string>& args, const How& h) {
  int out[2], err[2];
  if (pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    if (!h.dir.empty() && chdir(h.dir.c_str()) != 0) _exit(127);
    int in = h.in >= 0 ? h.in : open("/dev/null", O_RDONLY);
    dup2(in, 0), dup2(out[1], 1), dup2(err[1], 2);
    close(out[0]), close(err[0]);
    if (!h.pause.empty()) setenv("TFACTOR_PAUSE_AT", h.pause.c_str(), 1);
    if (!h.tmpdir.empty()) setenv("TMPDIR", h.tmpdir.c_str(), 1);
    if (!h.shell.empty()) {
      execl("/bin/bash", "bash", "-c", h.shell.c_str(), (char*)nullptr);
      _exit(127);
    }
    std::vector<char*> v{const_cast<char*>(TFACTOR)};
    for (const auto& a : args) v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    execv(TFACTOR, v.data());
    _exit(127);
  }
  close(out[1]), close(err[1]);
  Ran r;
  bool sent = h.sig == 0 && !h.atpause;
  if (h.when) h.when(pid), sent = true;
  pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (poll(p, 2, 60000) <= 0) {  // a hung program: stop it and fail
      kill(pid, SIGKILL);
      ADD_FAILURE() << "tfactor did not end; its error stream: " << r.err;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (!(p[k].revents & (POLLIN | POLLHUP))) continue;
      char b[65536];
      ssize_t n = read(p[k].fd, b, sizeof b);
      if (n <= 0) {
        p[k].fd = -1, --open;
        continue;
      }
      (k ? r.err : r.out).append(b, size_t(n));
    }
    if (!sent && r.err.find("paused at " + h.pause + "\n") != std::string::npos) {
      if (h.atpause) h.atpause(pid);
      else kill(pid, h.sig);
      sent = true;
    }
  }
  close(out[0]), close(err[0]);
  int st = 0;
  rusage ru{};
  wait4(pid, &st, 0, &ru);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.peak_mb = ru.ru_maxrss / 1024;
  return r;
}

// A small data set that runs in a moment: 30 samples on a grid, 8 species, 2 periods.
struct Data {
  std::string occ = "sample,species,period\n", loc = "sample,x,y\n";
  Data() {
    unsigned r = 1;
    for (int s = 0; s < 30; ++s) {
      loc += "S" + std::to_string(s) + "," + std::to_string(s % 6 * 1000) + "," +
             std::to_string(s / 6 * 1000) + "\n";
      for (int p = 1; p <= 2; ++p)
        for (int sp = 0; sp < 8; ++sp)
          if (((r = r * 1103515245u + 12345u) >> 16) & 1)
            occ += "S" + std::to_string(s) + ",sp" + std::to_string(sp) + "," + std::to_string(p) + "\n";
    }
  }
};
const Data data;

std::vector<std::string> runargs(const std::string& occ, const std::string& out) {
  return {"run", "--occurrences", occ, "--locations", "loc.csv", "--nearest", "10",
          "--neighbours", "5", "--out", out};
}

// Every name under dir (links not followed), relative to it.
std::set<std::string> tree(const fs::path& dir) {
  std::set<std::string> s;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    s.insert(fs::relative(it->path(), dir).string());
  return s;
}

// No staging folder anywhere under dir.
void clean(const fs::path& dir) {
  for (const auto& n : tree(dir))
    EXPECT_EQ(n.find(".partial-"), std::string::npos) << "left behind: " << n;
}

std::string sha256sum(const std::string& path) {
  std::string cmd = "sha256sum < '" + path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  char b[128] = {};
  size_t n = fread(b, 1, 64, p);
  pclose(p);
  return std::string(b, n);
}

bool incl(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Whether the test may make mounts (root, on Linux); with CI=true it must.
bool canmount(const std::string& at) {
  if (geteuid() == 0 && mount("tfactor-test", at.c_str(), "tmpfs", 0, "size=1m") == 0) {
    umount(at.c_str());
    return true;
  }
  return false;
}
bool ci() {
  const char* c = std::getenv("CI");
  return c && std::string(c) == "true";
}

// One working folder with the inputs.
struct Place : Scratch {
  Place() {
    write("occ.csv", data.occ);
    write("loc.csv", data.loc);
  }
  std::set<std::string> before = {"occ.csv", "loc.csv"};
};

TEST(tfactor_safety, file_system_cases) {
  struct Case {
    const char* name;
    std::function<void(Place&)> setup;
    std::string out;         // --out
    int status;
    const char* says;        // in the output or error stream
    std::string results;     // where run.json must be ("" when it must not be anywhere)
    bool needs_mount = false;
  };
  const std::vector<Case> cases = {
      {"link to an empty folder is followed",
       [](Place& p) { fs::create_directory(p.path("real")); fs::create_directory_symlink("real", p.path("link")); },
       "link", 0, "is a link to", "real/run.json"},
      {"link to a file is refused",
       [](Place& p) { p.write("file", "mine"); fs::create_symlink("file", p.path("link")); },
       "link", 1, "link: is a link to file, which is not a folder", ""},
      {"dangling link is refused",
       [](Place& p) { fs::create_symlink("nowhere", p.path("link")); },
       "link", 1, "link: is a link to nowhere, which is not a folder", ""},
      {"the working folder", [](Place& p) { fs::create_directory(p.path("here")); }, ".", 0,
       "Results in", "here/run.json"},
      {"an empty folder keeps its mode",
       [](Place& p) { fs::create_directory(p.path("res")); fs::permissions(p.path("res"), fs::perms(0755)); },
       "res", 0, "Results in", "res/run.json"},
      {"a folder that is not empty", [](Place& p) { fs::create_directory(p.path("res")); p.write("res/x", "x"); }, "res", 1,
       "exists and is not empty", ""},
      {"parents made for a failed run go",
       [](Place& p) { p.write("occ.csv", "sample,species\nS1,a\n"); }, "newa/b/c/res", 1,
       "no column \"period\"", ""},
      {"stale staging folder of a stopped run",
       [](Place& p) {
         pid_t d = fork();
         if (d == 0) _exit(0);
         waitpid(d, nullptr, 0);
         fs::create_directory(p.path(".res.partial-" + std::to_string(d) + "-abcdef"));
         p.write(".res.partial-" + std::to_string(d) + "-abcdef/trend.csv", "old");
       },
       "res", 0, "left by a run that stopped", "res/run.json"},
      {"a mount point", [](Place& p) {
         fs::create_directory(p.path("mnt"));
         ASSERT_EQ(mount("tfactor-test", p.path("mnt").c_str(), "tmpfs", 0, "size=8m"), 0);
       }, "mnt", 0, "Results in", "mnt/run.json", true},
      {"a read-only parent", [](Place& p) {
         fs::create_directory(p.path("ro"));
         ASSERT_EQ(mount("tfactor-test", p.path("ro").c_str(), "tmpfs", MS_RDONLY, "size=1m"), 0);
       }, "ro/res", 1, "ro: cannot create a folder here: Read-only file system", "", true},
      {"a full disk", [](Place& p) {
         fs::create_directory(p.path("small"));
         ASSERT_EQ(mount("tfactor-test", p.path("small").c_str(), "tmpfs", 0, "size=48k"), 0);
       }, "small/res", 1, "No space left on device", "", true},
  };
  const bool mounts = canmount(Scratch().dir());
  if (!mounts && ci()) ADD_FAILURE() << "CI=true, and this test cannot make mounts (not root?)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_mount && !mounts) {
      std::printf("skipped without mounts: %s\n", c.name);
      continue;
    }
    Place p;
    c.setup(p);
    const std::set<std::string> was = tree(p.dir());
    const std::string occ = p.read("occ.csv");
    How h;
    h.dir = c.out == "." ? p.path("here") : p.dir();
    std::vector<std::string> a = runargs(p.path("occ.csv"), c.out);
    a[4] = p.path("loc.csv");
    Ran r = tfactor(a, h);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(incl(r.out + r.err, c.says)) << r.out << r.err;
    if (c.status != 0) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    std::set<std::string> now = tree(p.dir());
    if (!c.results.empty()) {
      EXPECT_TRUE(fs::is_regular_file(p.path(c.results))) << c.results;
      // Nothing new but the results folder's contents.
      const std::string top = c.results.substr(0, c.results.find('/'));
      for (const auto& n : now)
        if (!was.count(n) && n.rfind(top + "/", 0) != 0 && n != top)
          ADD_FAILURE() << "written outside the target: " << n;
    } else {
      for (const auto& n : now) EXPECT_TRUE(was.count(n)) << "written: " << n;
    }
    for (const auto& n : was)
      if (n.find(".partial-") == std::string::npos) {
        EXPECT_TRUE(now.count(n)) << "removed: " << n;
      }
    EXPECT_EQ(p.read("occ.csv"), occ);
    clean(p.dir());
    if (std::string(c.name) == "an empty folder keeps its mode") {
      EXPECT_EQ(unsigned(fs::status(p.path("res")).permissions()) & 0777u, 0755u);
    }
    for (const char* m : {"mnt", "ro", "small"})
      if (fs::exists(p.path(m))) umount(p.path(m).c_str());
  }
}

TEST(tfactor_safety, report_writes_no_link) {
  Place p;
  How h;
  h.dir = p.dir();
  ASSERT_EQ(tfactor(runargs("occ.csv", "res"), h).status, 0);
  p.write("outside.txt", "mine");
  fs::create_symlink("../outside.txt", p.path("res/report.html.part"));
  fs::remove(p.path("res/report.html"));
  fs::create_symlink("../outside.txt", p.path("res/report.html"));
  Ran r = tfactor({"report", "res"}, h);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(p.read("outside.txt"), "mine");
  EXPECT_FALSE(fs::is_symlink(p.path("res/report.html")));
  EXPECT_TRUE(incl(p.read("res/report.html"), "</html>"));
  clean(p.dir());
  r = tfactor({"report", ""}, h);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tfactor: report: the folder's name is empty\n");
}

// Two runs into one new --out: the first waits before putting its folder in place while the
// second runs to the end; the first is then stopped, and the second's results stay whole.
TEST(tfactor_safety, two_runs_into_one_folder) {
  Place p;
  How first, second;
  first.dir = second.dir = p.dir();
  first.pause = "commit";
  Ran b;
  first.atpause = [&](pid_t pid) {
    b = tfactor(runargs("occ.csv", "res"), second);
    kill(pid, SIGTERM);
  };
  Ran a = tfactor(runargs("occ.csv", "res"), first);
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(a.status, 143) << a.err;
  EXPECT_TRUE(incl(a.err, "tfactor: interrupted; nothing was written\n")) << a.err;
  EXPECT_TRUE(incl(p.read("res/run.json"), "\"tool\": \"tfactor\""));
  clean(p.dir());
}

TEST(tfactor_safety, pipes_and_standard_input) {
  Place p;
  const std::string want = sha256sum(p.path("occ.csv")).substr(0, 64);
  auto check = [&](const Ran& r, const std::string& out) {
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = nlohmann::json::parse(p.read(out + "/run.json"));
    EXPECT_EQ(j["inputs"]["occurrences"]["sha256"], want);
    EXPECT_EQ(j["inputs"]["occurrences"]["bytes"], data.occ.size());
    EXPECT_EQ(j["inputs"]["locations"]["sha256"], sha256sum(p.path("loc.csv")).substr(0, 64));
    clean(p.dir());
  };
  How h;
  h.dir = p.dir();
  // A named pipe, written by a thread of the test.
  ASSERT_EQ(mkfifo(p.path("fifo").c_str(), 0600), 0);
  std::thread w([&] {
    int fd = open(p.path("fifo").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, data.occ.data(), data.occ.size()), ssize_t(data.occ.size()));
    close(fd);
  });
  check(tfactor(runargs("fifo", "r1"), h), "r1");
  w.join();
  // Standard input.
  h.in = open(p.path("occ.csv").c_str(), O_RDONLY);
  check(tfactor(runargs("/dev/stdin", "r2"), h), "r2");
  close(h.in);
  h.in = -1;
  // Process substitution.
  h.shell = std::string("exec ") + TFACTOR +
            " run --occurrences <(cat occ.csv) --locations <(cat loc.csv) --nearest 10 --neighbours 5 --out r3";
  check(tfactor({}, h), "r3");
}

// A line without end, a long line that is allowed, and a zip bomb: each stops or runs in
// bounded memory.
TEST(tfactor_safety, long_lines_and_an_inflate_bomb) {
  Place p;
  How h;
  h.dir = p.dir();
  Ran r = tfactor(runargs("/dev/zero", "res"), h);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tfactor: /dev/zero:1: the line is longer than 16 MiB (--max-line raises the limit)\n");
  EXPECT_LT(r.peak_mb, 1024);
  // A species name of 20 MiB on line 3.
  std::string occ = data.occ;
  size_t at = occ.find('\n', occ.find('\n') + 1) + 1;
  std::string name(20 << 20, 'n');
  occ.insert(at, "S1," + name + ",1\n");
  p.write("long.csv", occ);
  r = tfactor(runargs("long.csv", "res"), h);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tfactor: long.csv:3: the line is longer than 16 MiB (--max-line raises the limit)\n");
  std::vector<std::string> a = runargs("long.csv", "res");
  a.insert(a.end(), {"--max-line", "32M"});
  r = tfactor(a, h);
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = nlohmann::json::parse(p.read("res/run.json"));
  for (const auto& s : j["stages"]) EXPECT_LT(s["peak_mb"].get<double>(), 1024) << s;
  EXPECT_LT(r.peak_mb, 1024);
  // A bomb: 128 MiB of records packed into some hundred kilobytes, each record with a
  // field of 1 MiB in a column that prepare passes over (cheap to read, so the bound is
  // what stops it).
  int err = 0;
  zip_t* z = zip_open(p.path("bomb.zip").c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  ASSERT_TRUE(z);
  struct Gen {
    std::string head = "gbifID\tspecies\tdecimalLatitude\tdecimalLongitude\tyear\tremarks\n";
    std::string row = "1\tVaeleseaus baepaeensis\t48.32007\t9.69314\t1993\t" + std::string(1 << 20, 'x') + "\n";
    uint64_t left = uint64_t(128) << 20, pos = 0;
  } g;
  zip_source_t* src = zip_source_function(
      z,
      [](void* u, void* d, zip_uint64_t len, zip_source_cmd_t cmd) -> zip_int64_t {
        auto* g = static_cast<Gen*>(u);
        switch (cmd) {
          case ZIP_SOURCE_OPEN: g->pos = 0; return 0;
          case ZIP_SOURCE_READ: {
            char* o = static_cast<char*>(d);
            zip_uint64_t n = 0;
            while (n < len && g->pos < g->left) {
              const std::string& t = g->pos < g->head.size() ? g->head : g->row;
              size_t off = g->pos < g->head.size() ? g->pos : (g->pos - g->head.size()) % g->row.size();
              size_t k = std::min<size_t>(t.size() - off, len - n);
              std::memcpy(o + n, t.data() + off, k);
              n += k, g->pos += k;
            }
            return zip_int64_t(n);
          }
          case ZIP_SOURCE_CLOSE: return 0;
          case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(d);
            zip_stat_init(st);
            return sizeof(*st);
          }
          case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
          case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, -1);
          default: return -1;
        }
      },
      &g);
  ASSERT_GE(zip_file_add(z, "occurrence.txt", src, 0), 0);
  ASSERT_EQ(zip_close(z), 0);
  EXPECT_LT(fs::file_size(p.path("bomb.zip")), uintmax_t(8) << 20);
  r = tfactor({"prepare", "--records", "bomb.zip", "--cell", "10km", "--periods", "1985:2024:5",
               "--out", "prepared"},
              h);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(incl(r.err, "tfactor: bomb.zip/occurrence.txt: expands past ")) << r.err;
  EXPECT_LT(r.peak_mb, 1024);
  clean(p.dir());
}

// SIGINT or SIGTERM at every stage, while writing and while blocked on input: exit 130 or
// 143, the one line, and the working folder as it was.
TEST(tfactor_safety, interrupts) {
  const char* records = EXAMPLES "/records.tsv";
  struct Case {
    const char* point;
    bool prepared;  // the run of --records
  };
  const Case cases[] = {{"read", false},    {"distances", false}, {"weights", false},
                        {"trend", false},   {"results", false},   {"write", false},
                        {"report", false},  {"commit", false},    {"prepare-write", true},
                        {"read", true},     {"commit", true}};
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point) + (c.prepared ? " (--records)" : ""));
    Place p;
    const std::set<std::string> was = tree(p.dir());
    How h;
    h.dir = p.dir();
    h.pause = c.point;
    h.sig = k++ % 2 ? SIGTERM : SIGINT;
    std::vector<std::string> a = runargs("occ.csv", "res");
    if (c.prepared)
      a = {"run", "--records", records, "--cell", "10km", "--periods", "1985:2024:5", "--out", "res"};
    Scratch tmp;
    h.tmpdir = tmp.dir();
    Ran r = tfactor(a, h);
    EXPECT_EQ(r.status, h.sig == SIGINT ? 130 : 143) << r.err;
    EXPECT_EQ(r.err, "paused at " + std::string(c.point) + "\ntfactor: interrupted; nothing was written\n");
    EXPECT_EQ(tree(p.dir()), was);
    EXPECT_TRUE(tree(tmp.dir()).empty());
  }
  // Blocked on a pipe that gives nothing more after its header.
  Place p;
  ASSERT_EQ(mkfifo(p.path("fifo").c_str(), 0600), 0);
  int fd = open(p.path("fifo").c_str(), O_RDWR);  // a writer that never closes
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "sample,species,period\n", 22), 22);
  How h;
  h.dir = p.dir();
  h.sig = SIGTERM;
  h.when = [&](pid_t pid) {
    int left = 1;
    while (left > 0 && ioctl(fd, FIONREAD, &left) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGTERM);
  };
  Ran r = tfactor(runargs("fifo", "res"), h);
  close(fd);
  EXPECT_EQ(r.status, 143);
  EXPECT_EQ(r.err, "tfactor: interrupted; nothing was written\n");
  EXPECT_EQ(tree(p.dir()), (std::set<std::string>{"fifo", "loc.csv", "occ.csv"}));
}

}  // namespace
