// The parts of run.json: the fingerprints of the input files and numbers as JSON shows them.
#pragma once

#include <cstdint>
#include <string>

namespace tf {

// The SHA-256 of a file, in hex; bytes is set to the file's size.
std::string sha256(const std::string& path, int64_t& bytes);
// A float as JSON shows it: the shortest decimal that reads back as the same float.
double jfloat(float v);

}  // namespace tf
