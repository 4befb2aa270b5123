/*
 * Opens a new output file and turns a failure into an exception with the path and the system's
 * reason.
 */
#include "tfactor/output/csv.h"

#include <cerrno>
#include <stdexcept>

#include "toolkit/platform.h"
#include "toolkit/prompts.h"

namespace tf {

NewFile::NewFile(const std::filesystem::path& p) {
  // Cleared so that an older error is not reported as the reason.
  errno = 0;
  if (!tk::openout_utf8(tk::utf8(p), out))
    throw std::runtime_error("cannot create " + tk::utf8(p) + (errno ? ": " + tk::lasterror() : ""));
}

}  // namespace tf
