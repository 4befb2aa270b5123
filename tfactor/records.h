// Opening a records file: a delimited table as it stands, or a zip archive (a portal's
// download) whose table is streamed out of the archive without unpacking it.
#pragma once

#include <memory>
#include <string>

#include "csv.h"

namespace tf {

// The table of the file at `path`. A zip archive (told by its first bytes, whatever its
// name) is read through libzip: its one file, or its occurrence.txt when it holds several
// (a Darwin Core archive); the table is then named "ARCHIVE/ENTRY" in messages. Throws
// DataError when the file cannot be read or the archive holds no single table.
std::unique_ptr<Table> open_records(const std::string& path);

}  // namespace tf
