#include "tfactor/pipeline/runjson.h"

#include <gcrypt.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "tfactor/pipeline/run.h"
#include "toolkit/platform.h"

#ifndef CHAIN_VERSION
#define CHAIN_VERSION "0.2.0"
#endif

namespace tf {

const char* version() { return CHAIN_VERSION; }

std::string sha256(const std::string& path, int64_t& bytes) {
  gcry_md_hd_t h;
  if (gcry_md_open(&h, GCRY_MD_SHA256, 0) != 0) throw std::runtime_error("cannot hash");
  std::ifstream f(tk::path_utf8(path), std::ios::binary);
  std::vector<char> buf(1 << 20);
  bytes = 0;
  while (f) {
    f.read(buf.data(), std::streamsize(buf.size()));
    std::streamsize n = f.gcount();
    if (n <= 0) break;
    gcry_md_write(h, buf.data(), size_t(n));
    bytes += n;
  }
  const unsigned char* d = gcry_md_read(h, GCRY_MD_SHA256);
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (int k = 0; k < 32; ++k) s += hex[d[k] >> 4], s += hex[d[k] & 15];
  gcry_md_close(h);
  return s;
}

double jfloat(float v) {
  char b[32];
  auto r = std::to_chars(b, b + sizeof b, v);
  return std::strtod(std::string(b, r.ptr).c_str(), nullptr);
}

}  // namespace tf
