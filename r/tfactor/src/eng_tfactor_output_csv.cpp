/*
 * Opens a new output file by its path and throws when it cannot be created.
 */
#include "tfactor/output/csv.h"

#include <stdexcept>

#include "toolkit/platform.h"
#include "toolkit/prompts.h"

namespace tf {

NewFile::NewFile(const std::filesystem::path& p) {
  if (!tk::openout_utf8(tk::utf8(p), out)) throw std::runtime_error("cannot create " + tk::utf8(p));
}

}  // namespace tf
