// Test support: a source handing out a text k bytes at a time, to cross every chunk border.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "tfactor/input/table.h"

namespace tf::test {

inline Source pieces(std::string text, size_t k) {
  return [text = std::move(text), k, at = size_t(0)](char* p, size_t n) mutable {
    n = std::min({n, k, text.size() - at});
    std::memcpy(p, text.data() + at, n);
    at += n;
    return n;
  };
}

}  // namespace tf::test
