#include "toolkit/prompts.h"

#include "toolkit/platform.h"

#include "toolkit/progress.h"

namespace tk {

std::string fname(std::string_view a) {
  size_t e = a.size();
  while (e > 0 && a[e - 1] == ' ') --e;
  return std::string(a.substr(0, e));
}

namespace {
// A name the file system can take as it stands: not empty and without a NUL byte, which
// would silently cut the name short.
bool usable(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos;
}
}  // namespace

bool openin(const std::string& name, In& f) {
  if (!usable(name)) return false;
  const int fd = openfile(name);
  if (fd < 0) return false;
  f.bind(fd, name);
  return true;
}

bool openout(const std::string& name, Out& f) {
  if (!usable(name)) return false;
  const int fd = createfile(name);
  if (fd < 0) return false;
  f.bind(fd, name);
  return true;
}

bool openin_utf8(const std::string& name, In& f) {
  if (!usable(name)) return false;
  const int fd = open_utf8(name);
  if (fd < 0) return false;
  f.bind(fd, name);
  return true;
}

bool openout_utf8(const std::string& name, Out& f) {
  if (!usable(name)) return false;
  const int fd = create_utf8(name);
  if (fd < 0) return false;
  f.bind(fd, name);
  return true;
}

namespace {
// Reads (A20) names until `open` takes one, writing `notice` after every name it refuses.
template <class Open>
std::string ask(Con& con, const Layout& notice, Open open) {
  for (;;) {
    char a[20];
    cona(con, a, 20);
    if (open(fname({a, 20}))) return std::string(a, 20);
    put(con.out, notice, {});
  }
}
}  // namespace

std::string filin(Con& con, In& f) {
  static const Layout notice("(/,'  *** ERROR *** File does not exist',/,' Type another name')");
  return ask(con, notice, [&](const std::string& n) { return openin(n, f); });
}

std::string filout(Con& con, Out& f) {
  static const Layout notice("(/,'  *** ERROR *** File already exists',/,' Type another name')");
  return ask(con, notice, [&](const std::string& n) { return openout(n, f); });
}

void hold(Con& con) {
  static const Layout pause("(/,/,'Press <RETURN> to exit',/,/,/,'----------------------')");
  if (batch()) throw Stopped{};  // no dialogue to pause: the caller reports the limit
  closeall();  // the results are complete on disk while the pause waits
  put(con.out, pause, {});
  char a[1];
  cona(con, a, 1);
  throw Exit{0};
}

}  // namespace tk
