// Test support: scratch folders, whole files, and running a program with scripted answers.
#pragma once

#include <string>

namespace tk::test {

// A fresh, empty scratch folder under the system's temporary folder, removed at destruction.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;  // whole file; throws when missing
  bool exists(const std::string& name) const;

 private:
  std::string dir_;
};

// What a program run gave.
struct Run {
  int status = -1;  // exit status, or 128 + signal when killed
  std::string out;  // standard output
  std::string err;  // error stream
};

// Runs `exe` with `dir` as working folder and `answers` as standard input.
Run run(const std::string& exe, const std::string& dir, const std::string& answers);

// What every program writes at its closing pause.
inline const std::string pause = "\n\nPress <RETURN> to exit\n\n\n----------------------\n";

// Whole-file helpers for absolute paths.
std::string slurp(const std::string& path);
void spit(const std::string& path, const std::string& text);

}  // namespace tk::test
