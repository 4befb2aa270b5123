// The console of a program: its line reads and runmain, which runs a program's body and
// turns its end into an exit status.
#include <cstdio>

#include "toolkit/platform.h"
#include "toolkit/records.h"

namespace tk {

std::string_view Con::line(size_t keep) {
  out.flush();
  std::string_view s;
  if (!in.line(s, keep)) throw Fail("end of console input");
  return s;
}

// ---------------------------------------------------------------------------------------
// Program frame

#ifndef TK_NO_RUNMAIN
int runmain(const char* name, void (*body)(Con& con)) {
  consolesetup();  // a closed console pipe is a failed write, reported below
  In in(0);
  Out out(1);
  Con con{in, out};
  int status = 0;
  try {
    try {
      body(con);
    } catch (const Exit& e) {
      status = e.status;
    }
    out.flush();
    return status;
  } catch (const Fail& f) {
    try {
      out.flush();
    } catch (...) {
    }
    std::fprintf(stderr, "%s: %s\n", name, f.what());
  } catch (const std::exception& e) {
    try {
      out.flush();
    } catch (...) {
    }
    std::fprintf(stderr, "%s: %s\n", name, e.what());
  }
  return 1;
}

#endif

}  // namespace tk
