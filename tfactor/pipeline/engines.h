// The hand-over to the three engines: their capacities lifted for a run, and coordinates
// as texts that the distance engine reads back exactly.
#pragma once

#include <cstdint>
#include <string>

#include "distances/locs.h"
#include "distances/quendira.h"
#include "trend/trend.h"
#include "weights/simil.h"
#include "weights/toribald.h"

namespace tf {

// The engines without capacities for the length of a run: memory is the only bound.
struct Unlimited {
  static constexpr int big = 1 << 30;  // above any count that fits in memory
  distances::Limits d0 = distances::limits();
  weights::Limits w0 = weights::limits();
  trend::Limits t0 = trend::limits();
  Unlimited() {
    distances::limits() = {big};
    weights::limits() = {big, big, big};
    trend::limits() = {big, big, big, big, big, big};
  }
  ~Unlimited() {
    distances::limits() = d0, weights::limits() = w0, trend::limits() = t0;
  }
  Unlimited(const Unlimited&) = delete;
  Unlimited& operator=(const Unlimited&) = delete;
};
constexpr int64_t freq_default_limit = 20000;  // samples above which frequencies are off

// A coordinate text of at most w characters that the distance program reads back as v;
// exact is false when no text that short gives v (the nearest found is used).
std::string coordtext(float v, size_t w, bool& exact);

}  // namespace tf
