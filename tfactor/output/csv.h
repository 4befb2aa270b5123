// Writing the files of an output folder: every CSV file the command writes goes through
// NewFile and the record layer's CSV fields (toolkit/csvout.h), so that one quoting rule
// holds for all of them: a name is quoted when it holds a comma, a quote, a line break or a
// blank at either end.
#pragma once

#include <filesystem>
#include <string_view>

#include "toolkit/csvout.h"
#include "toolkit/records.h"

namespace tf {

// A new file, written through the record layer; std::runtime_error when it cannot be
// created, tk::Fail when a write fails.
struct NewFile {
  tk::Out out;
  explicit NewFile(const std::filesystem::path& p);
  // A name field, quoted by the one rule.
  NewFile& name(std::string_view s) {
    tk::csvname(out, s);
    return *this;
  }
};

}  // namespace tf
