// The (A20) file-name read: cona fills 20 columns from each console line and fname makes
// the name to open. Properties, line by line over arbitrary text:
// - the 20 columns are the line's first 20 bytes, blank-padded, whatever the bytes are;
// - the name is those columns without their trailing blanks, byte for byte (a NUL byte does
//   not cut it short), at most 20 bytes, never ending in a blank, leading blanks kept;
// - a name holding a NUL is refused by openin and openout, even where the part before the
//   NUL names an existing file or a file that could be created (tried in a scratch folder);
// - after the last line the read ends the run with tk::Fail.
// The same text is read again under (A1), the closing pause, which takes one byte a line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "fuzz/fuzz.h"
#include "toolkit/prompts.h"

namespace {

std::string scratch;  // a folder of this process holding the file "in"

void sweep() {
  ::unlink((scratch + "/in").c_str());
  ::unlink((scratch + "/out").c_str());
  ::rmdir(scratch.c_str());
}

// Reads every line under (Aw) and checks the columns; for w = 20 also the name.
void walk(std::string_view text, int w) {
  std::vector<std::string_view> ls = fz::lines(text);
  tk::In in(text);
  std::string said;
  tk::Out out(&said);
  tk::Con con{in, out};
  for (size_t n = 0; n < ls.size(); ++n) {
    std::unique_ptr<char[]> a(new char[size_t(w)]);
    tk::cona(con, a.get(), w);
    std::string cols(ls[n].substr(0, size_t(w)));
    cols.resize(size_t(w), ' ');
    NEED(std::memcmp(a.get(), cols.data(), size_t(w)) == 0, "(A%d) line %zu: %s, expected %s", w,
         n + 1, fz::shown({a.get(), size_t(w)}).c_str(), fz::shown(cols).c_str());
    if (w != 20) continue;
    std::string name = tk::fname({a.get(), 20});
    std::string want = cols.substr(0, cols.find_last_not_of(' ') + 1);
    NEED(name == want, "line %zu: name %s, expected %s", n + 1, fz::shown(name).c_str(),
         fz::shown(want).c_str());
    NEED(name.size() <= 20 && (name.empty() || name.back() != ' '), "line %zu: name %s", n + 1,
         fz::shown(name).c_str());
    size_t nul = name.find('\0');
    if (nul != std::string::npos) {
      std::string tail = name.substr(nul);
      tk::In f;
      NEED(!tk::openin(scratch + "/in" + tail, f), "line %zu: a name cut at its NUL opened", n + 1);
      tk::Out g;
      bool made = tk::openout(scratch + "/out" + tail, g);
      struct stat st;
      bool exists = ::stat((scratch + "/out").c_str(), &st) == 0;
      ::unlink((scratch + "/out").c_str());
      NEED(!made && !exists, "line %zu: a name cut at its NUL was created", n + 1);
    }
  }
  bool ended = false;
  try {
    char a[20];
    tk::cona(con, a, w);
  } catch (const tk::Fail&) {
    ended = true;
  }
  NEED(ended, "(A%d): a read after the last line did not end the run", w);
  NEED(said.empty(), "the name read wrote %s", fz::shown(said).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-fname-XXXXXX";
  if (!::mkdtemp(dir.data())) std::abort();
  scratch = dir;
  int fd = ::creat((scratch + "/in").c_str(), 0600);
  if (fd < 0) std::abort();
  ::close(fd);
  std::atexit(sweep);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  walk(text, 20);
  walk(text, 1);
  return 0;
}
