/*
 * Opens a records file as a table, whether it is plain text or packed in a zip archive. The first
 * bytes decide: a plain file goes to the table by its path, while for an archive one entry is
 * chosen and handed over as a function that reads the next block of bytes.
 */
#include "records.h"

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace tf {

namespace {

bool is_zip(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;  // the table reader reports the missing file
  char m[4] = {};
  size_t n = std::fread(m, 1, 4, f);
  std::fclose(f);
  return n == 4 && std::memcmp(m, "PK\x03\x04", 4) == 0;
}

// An open archive and one of its files, closed together.
struct ZipEntry {
  zip_t* za = nullptr;
  zip_file_t* zf = nullptr;
  // The entry is closed before the archive it reads from.
  ~ZipEntry() {
    if (zf) zip_fclose(zf);
    if (za) zip_close(za);
  }
};

}  // namespace

std::unique_ptr<Table> open_records(const std::string& path) {
  if (!is_zip(path)) return std::make_unique<Table>(path);
  auto z = std::make_shared<ZipEntry>();
  int err = 0;
  z->za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z->za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw DataError(path, 0, "cannot read the zip archive: " + why);
  }
  std::vector<std::string> files;
  zip_int64_t pick = -1, n = zip_get_num_entries(z->za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(z->za, zip_uint64_t(i), 0);
    if (!name || std::string_view(name).ends_with("/")) continue;
    files.emplace_back(name);
    if (std::string_view(name) == "occurrence.txt") pick = i;
  }
  // A single file is taken whatever its name. Its place in the list may differ from its index in
  // the archive, since folders were skipped, so it is looked up by name.
  if (files.size() == 1) pick = zip_name_locate(z->za, files[0].c_str(), 0);
  if (pick < 0) {
    std::string list;
    for (auto& f : files) list += (list.empty() ? "" : ", ") + f;
    throw DataError(path, 0,
                    files.empty()
                        ? "the zip archive holds no file"
                        : "the zip archive holds several files and no occurrence.txt: " + list);
  }
  std::string entry = zip_get_name(z->za, zip_uint64_t(pick), 0);
  z->zf = zip_fopen_index(z->za, zip_uint64_t(pick), 0);
  std::string name = path + "/" + entry;
  if (!z->zf) throw DataError(name, 0, std::string("cannot read: ") + zip_strerror(z->za));
  // The function shares ownership of the archive, which thus stays open until the last copy of the
  // function is gone. At the end of the entry it returns 0.
  Source src = [z, name](char* p, size_t len) -> size_t {
    zip_int64_t got = zip_fread(z->zf, p, len);
    if (got < 0) throw DataError(name, 0, std::string("cannot read: ") + zip_file_strerror(z->zf));
    return size_t(got);
  };
  return std::make_unique<Table>(name, std::move(src));
}

}  // namespace tf
