// How a program was started: its command line as Windows splits it, its folder, and whether
// its console window is its own (started from Explorer).
#include <cstdlib>
#include <cstring>

#include "toolkit/platform.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace tk {

std::vector<std::string> splitcommandline(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0, n = line.size();
  auto blank = [&](size_t k) { return k < n && (line[k] == ' ' || line[k] == '\t'); };
  // The program: up to the closing quote, or to the first blank.
  std::string prog;
  if (i < n && line[i] == '"') {
    for (++i; i < n && line[i] != '"'; ++i) prog += line[i];
    if (i < n) ++i;
  } else {
    for (; i < n && !blank(i); ++i) prog += line[i];
  }
  args.push_back(prog);
  while (blank(i)) ++i;
  if (i >= n) return args;

  std::string cur;
  bool inquote = false;  // between an opening and a closing quote
  for (;;) {
    if (i >= n || (blank(i) && !inquote)) {
      args.push_back(cur);
      cur.clear();
      while (blank(i)) ++i;
      if (i >= n) return args;
      continue;
    }
    if (line[i] == '\\') {
      size_t b = 0;  // backslashes in a row
      while (i < n && line[i] == '\\') ++b, ++i;
      if (i >= n || line[i] != '"') {
        cur.append(b, '\\');  // not before a quote: as they are
        continue;
      }
      const bool closing = inquote && (i + 1 >= n || blank(i + 1));
      if (b % 2 == 1 && closing) {
        // The backslash before the closing quote is part of a path; the quote closes.
        cur.append(b / 2 + 1, '\\');
        inquote = false;
        ++i;
        continue;
      }
      cur.append(b / 2, '\\');
      if (b % 2 == 1) {  // an escaped quote
        cur += '"';
        ++i;
        continue;
      }
      // An even number: the quote that follows is a quote mark (below).
    }
    if (line[i] == '"') {
      ++i;
      if (inquote && i < n && line[i] == '"') {  // "" within quotes: a literal quote, and
        cur += '"';                                // the quoted part ends
        inquote = false;
        ++i;
      } else {
        inquote = !inquote;
      }
      continue;
    }
    cur += line[i++];
  }
}

bool ownsconsole() {
  const char* t = std::getenv("CHAIN_OWN_CONSOLE");
  if (t && std::strcmp(t, "1") == 0) return true;
#ifdef _WIN32
  // Explorer gives a console program a console of its own: this process is then the only
  // one attached to it (a command prompt would be a second).
  DWORD ids[2];
  return GetConsoleProcessList(ids, 2) == 1;
#else
  return false;
#endif
}

std::filesystem::path exefolder() {
#ifdef _WIN32
  std::wstring w(260, L'\0');
  for (;;) {
    DWORD k = GetModuleFileNameW(nullptr, w.data(), DWORD(w.size()));
    if (k == 0) return {};
    if (k < w.size()) {
      w.resize(k);
      break;
    }
    w.resize(w.size() * 2);
  }
  return std::filesystem::path(w).parent_path();
#else
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p.parent_path();
#endif
}

}  // namespace tk
