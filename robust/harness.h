// Hostile-input runs: a program is fed awkward files in a scratch folder with piped answers,
// under a time guard, and every run is checked for its exit status, its error stream, its
// console transcript, the bytes of its files and the absence of stray files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "toolkit/testrun.h"

namespace robust {

// A file by name and its whole text.
struct File {
  std::string name, text;
};

// One run: what the scratch folder holds before, the answers, and what must come out.
struct Case {
  std::string what;
  std::vector<File> files;        // written into the scratch folder before the run
  std::vector<std::string> dirs;  // folders made there before the run
  std::string answers;            // standard input
  int status = 0;
  std::string out;         // the whole console transcript
  std::vector<File> want;  // files that must exist afterwards, byte for byte
  std::string err = "";    // the error stream: empty, or the start of its one report line
};

// The closing pause and the notices of the input and output file prompts.
using tk::test::pause;
inline const std::string nofile = "\n  *** ERROR *** File does not exist\n Type another name\n";
inline const std::string exists = "\n  *** ERROR *** File already exists\n Type another name\n";

// Whether the run is under the sanitizers (slower: longer time limits).
inline bool sanitized() {
  const char* s = std::getenv("CHAIN_SANITIZED");
  return s && *s && std::string(s) != "0";
}

// A script that runs `exe` under a time limit, so that a hang fails one case (status 124)
// instead of stalling the whole suite. It lives as long as the test program.
inline std::string guarded(const std::string& exe) {
  static tk::test::Scratch home;
  static int made = 0;
  const std::string name = "guard" + std::to_string(++made);
  const int secs = sanitized() ? 300 : 60;
  home.write(name, "#!/bin/sh\nexec timeout -k 5 " + std::to_string(secs) + " '" + exe + "'\n");
  ::chmod(home.path(name).c_str(), 0755);
  return home.path(name);
}

// Shows control and high bytes of a text as escapes, so that a failing comparison is legible.
inline std::string shown(const std::string& t) {
  static const char hex[] = "0123456789abcdef";
  std::string r;
  for (unsigned char ch : t) {
    if (ch == '\n') {
      r += "\\n\n";
    } else if (ch == '\\') {
      r += "\\\\";
    } else if (ch < 32 || ch >= 127) {
      r += "\\x";
      r += hex[ch >> 4];
      r += hex[ch & 15];
    } else {
      r += char(ch);
    }
  }
  return r;
}

// What a run left: its streams and status, and every entry of the scratch folder with its
// text (a folder as an empty text).
struct Outcome {
  tk::test::Run run;
  std::map<std::string, std::string> files;
};

// Runs one case in a fresh scratch folder with the program behind `exe` (a guarded path).
inline Outcome perform(const std::string& exe, const Case& c) {
  tk::test::Scratch s;
  for (const File& f : c.files) s.write(f.name, f.text);
  for (const std::string& d : c.dirs) std::filesystem::create_directory(s.path(d));
  Outcome o{tk::test::run(exe, s.dir(), c.answers), {}};
  for (const auto& e : std::filesystem::directory_iterator(s.dir())) {
    const std::string name = e.path().filename();
    o.files[name] = e.is_directory() ? "" : s.read(name);
  }
  return o;
}

// Runs one case and checks all of it.
inline void play(const std::string& exe, const Case& c) {
  SCOPED_TRACE(c.what);
  const Outcome o = perform(exe, c);
  const tk::test::Run& r = o.run;
  EXPECT_NE(r.status, 124) << "the run did not end within its time limit";
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  if (c.err.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << shown(r.err);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown(r.err);
    EXPECT_TRUE(!r.err.empty() && r.err.back() == '\n') << shown(r.err);
  }
  EXPECT_EQ(shown(r.out), shown(c.out));
  std::set<std::string> names;
  for (const File& f : c.files) names.insert(f.name);
  for (const std::string& d : c.dirs) names.insert(d);
  for (const File& f : c.want) {
    names.insert(f.name);
    auto it = o.files.find(f.name);
    if (it == o.files.end()) {
      ADD_FAILURE() << "missing file " << shown(f.name);
      continue;
    }
    EXPECT_EQ(shown(it->second), shown(f.text)) << "file " << shown(f.name);
  }
  // No file appears that the case does not name (a name cut short at a NUL, say).
  std::set<std::string> got;
  for (const auto& [name, text] : o.files) got.insert(name);
  EXPECT_EQ(got, names);
}

// The given columns (from 1, inclusive) of every line of a text, joined by '|': the fields
// of a file whose other columns hold values not checked here.
inline std::string columns(const std::string& t, std::vector<std::pair<size_t, size_t>> cols) {
  std::string r;
  size_t b = 0;
  while (b < t.size()) {
    size_t e = t.find('\n', b);
    if (e == std::string::npos) e = t.size();
    const std::string line = t.substr(b, e - b);
    for (size_t k = 0; k < cols.size(); ++k) {
      if (k) r += '|';
      if (cols[k].first <= line.size())
        r += line.substr(cols[k].first - 1, cols[k].second - cols[k].first + 1);
    }
    r += '\n';
    b = e + 1;
  }
  return r;
}

// Helpers to build awkward texts.
inline std::string crlf(const std::string& t) {
  std::string r;
  for (char ch : t) ch == '\n' ? r += "\r\n" : r += ch;
  return r;
}
inline std::string noeol(std::string t) {
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t;
}
inline std::string blanks(size_t n) { return std::string(n, ' '); }
// The text with `noise` before each of its lines and at its end.
inline std::string interleave(const std::string& t, const std::string& noise) {
  std::string r;
  size_t b = 0;
  while (b < t.size()) {
    size_t e = t.find('\n', b);
    e = e == std::string::npos ? t.size() : e + 1;
    r += noise + t.substr(b, e - b);
    b = e;
  }
  return r + noise;
}

}  // namespace robust
