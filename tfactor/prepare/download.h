// Opening a records file: a delimited table as it stands, or a zip archive (a portal's
// download) whose table is streamed out of the archive without unpacking it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tfactor/input/table.h"

namespace tf {

// The table of the file at `path`. A zip archive (told by its first bytes, whatever its
// name) is read through libzip: its one file, or its occurrence.txt when it holds several
// (a Darwin Core archive); the table is then named "ARCHIVE/ENTRY" in messages. Throws
// DataError when the file cannot be read or the archive holds no single table.
struct Records {
  std::unique_ptr<Table> table;
  std::shared_ptr<int64_t> done;  // bytes of the table read so far
  int64_t total = 0;              // the table's size in bytes; 0 when unknown
};
Records open_records(const std::string& path);

}  // namespace tf
