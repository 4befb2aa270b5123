// Whole-program fuzzing: one program runs in this process on the files and answers of a
// fuzz input, in a fresh scratch folder, once with its fast routines and once with their
// literal twins (the build selects them per run). Each run must end with the closing pause
// (status 0) or one error report (status 1), and both runs must give the same console text,
// error report, status and files, byte for byte.
//
// A fuzz input is split at the byte 0x1e into the console answers and then the program's
// input files, in the order the target names them; a missing part leaves its file absent.
// The scratch folder holds the files and an empty folder `afolder`. So that no run can
// reach outside it, an answer line that could name an absolute path or a parent folder has
// its slashes made underscores.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz.h"
#include "toolkit/literal.h"
#include "toolkit/records.h"

namespace fz {

// What one run gave.
struct Outcome {
  int status = 0;
  std::string out, err;                      // console text; error report
  std::map<std::string, std::string> files;  // the scratch folder's files afterwards
};

// The scratch folder of this process (made once, removed at exit).
inline const std::string& scratch() {
  static const std::string* dir = [] {
    const char* base = std::getenv("FUZZ_SCRATCH");
    std::string t = std::string(base && *base                   ? base
                                : access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                                : "/tmp") +
                    "/fuzzrun.XXXXXX";
    if (!mkdtemp(t.data())) std::abort();
    std::atexit([] { std::system(("rm -rf '" + *dir + "'").c_str()); });
    return new std::string(t);  // never freed: the exit handler needs it
  }();
  return *dir;
}

inline void wipe(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      std::string p = dir + "/" + n;
      struct stat st;
      if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        wipe(p), rmdir(p.c_str());
      else
        unlink(p.c_str());
    }
    closedir(d);
  }
}

inline void spit(const std::string& path, std::string_view text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

inline std::string slurp(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char b[65536];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    std::fclose(f);
  }
  return s;
}

// The answers with every line that could leave the scratch folder defused.
inline std::string defused(std::string_view a) {
  std::string s(a);
  size_t b = 0;
  while (b <= s.size()) {
    size_t e = s.find('\n', b);
    if (e == std::string::npos) e = s.size();
    std::string_view line(s.data() + b, e - b);
    bool slash = line.find('/') != std::string_view::npos;
    bool lone = line.find_first_not_of("/ ,") == std::string_view::npos;
    if (slash && !lone && (line[0] == '/' || line.find("..") != std::string_view::npos))
      for (size_t k = b; k < e; ++k)
        if (s[k] == '/') s[k] = '_';
    b = e + 1;
  }
  return s;
}

// One run of the program's body in the folder `dir` (emptied and filled first).
inline Outcome runone(const char* name, void (*body)(tk::Con&), const std::string& dir,
                      const std::vector<std::pair<std::string, std::string_view>>& files,
                      const std::string& answers) {
  mkdir(dir.c_str(), 0755);
  wipe(dir);
  for (const auto& f : files) spit(dir + "/" + f.first, f.second);
  mkdir((dir + "/afolder").c_str(), 0755);
  char here[4096];
  if (!getcwd(here, sizeof here) || chdir(dir.c_str()) != 0) std::abort();
  Outcome o;
  {
    tk::In in{std::string_view(answers)};
    tk::Out out(&o.out);
    tk::Con con{in, out};
    try {
      try {
        body(con);
      } catch (const tk::Exit& e) {
        o.status = e.status;
      }
      out.flush();
    } catch (const tk::Fail& f) {
      out.flush();
      o.status = 1, o.err = std::string(name) + ": " + f.what() + "\n";
    } catch (const std::exception& f) {
      out.flush();
      o.status = 1, o.err = std::string(name) + ": " + f.what() + "\n";
    }
  }
  if (chdir(here) != 0) std::abort();
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == ".." || n == "afolder") continue;
      o.files[n] = slurp(dir + "/" + n);
    }
    closedir(d);
  }
  wipe(dir);
  return o;
}

// The fuzz entry of one program: `names` are its input files in the order of the parts.
inline void program(const char* name, void (*body)(tk::Con&), std::vector<std::string> names,
                    const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> part;
  size_t b = 0;
  for (;;) {
    size_t e = in.find('\x1e', b);
    part.push_back(in.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
    if (e == std::string_view::npos) break;
    b = e + 1;
  }
  std::string answers = defused(part[0]);
  std::vector<std::pair<std::string, std::string_view>> files;
  for (size_t k = 0; k < names.size() && k + 1 < part.size(); ++k)
    files.push_back({names[k], part[k + 1]});

  tk::literal = false;
  Outcome a = runone(name, body, scratch() + "/fast", files, answers);
  tk::literal = true;
  Outcome c = runone(name, body, scratch() + "/literal", files, answers);
  tk::literal = false;

  // Every run ends with the closing pause or with one error report.
  for (const Outcome* o : {&a, &c}) {
    if (o->status == 0) {
      static const std::string pause = "\n\nPress <RETURN> to exit\n\n\n----------------------\n";
      NEED(o->err.empty() && o->out.size() >= pause.size() &&
               o->out.compare(o->out.size() - pause.size(), pause.size(), pause) == 0,
           "status 0 without the closing pause at the end: %s",
           shown(o->out.substr(o->out.size() > 200 ? o->out.size() - 200 : 0)).c_str());
    } else {
      NEED(o->status == 1 && o->err.find('\n') == o->err.size() - 1, "status %d, report %s",
           o->status, shown(o->err).c_str());
    }
  }
  NEED(a.status == c.status, "status: fast %d, literal %d", a.status, c.status);
  NEED(a.err == c.err, "error report: fast %s, literal %s", shown(a.err).c_str(),
       shown(c.err).c_str());
  if (a.out != c.out) {
    size_t k = 0;
    while (k < a.out.size() && k < c.out.size() && a.out[k] == c.out[k]) ++k;
    size_t from = k > 60 ? k - 60 : 0;
    NEED(false, "console differs at byte %zu:\n    fast:    %s\n    literal: %s", k,
         shown(a.out.substr(from, 160)).c_str(), shown(c.out.substr(from, 160)).c_str());
  }
  for (const auto& f : a.files) {
    auto it = c.files.find(f.first);
    NEED(it != c.files.end(), "file %s only from the fast run", f.first.c_str());
    if (it->second != f.second) {
      size_t k = 0;
      while (k < f.second.size() && k < it->second.size() && f.second[k] == it->second[k]) ++k;
      size_t from = k > 60 ? k - 60 : 0;
      NEED(false, "file %s differs at byte %zu:\n    fast:    %s\n    literal: %s", f.first.c_str(),
           k, shown(f.second.substr(from, 160)).c_str(),
           shown(it->second.substr(from, 160)).c_str());
    }
  }
  NEED(a.files.size() == c.files.size(), "files: fast %zu, literal %zu", a.files.size(),
       c.files.size());
}

}  // namespace fz
