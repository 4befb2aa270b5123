// Many exponentials at once, each exactly fexp: the C library's vector exponential where the
// processor has it, rounded to float, and the scalar one wherever that rounding could differ.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "trend/calc.h"
#include "toolkit/literal.h"

// GCC on x86-64 glibc only: clang refuses the AVX argument of a function declared without
// the AVX target, and other libraries have no libmvec.
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(__clang__)
#include <immintrin.h>
extern "C" __m256d _ZGVdN4v_exp(__m256d);  // libmvec: 4 exponentials, within 4 units of the
                                           // last place of each
#define TREND_VECTOR_EXP 1
#endif

namespace trend {

namespace {

// Whether a double within 16 units of its last place of d could round to another float than
// d: d within 16 units of the midpoint of two floats, or outside the normal floats (where
// the float grid changes). Away from those, d and the correctly rounded exponential round to
// the same float.
[[maybe_unused]] inline bool near(double d) {
  if (!(d >= 0x1p-125 && d < 0x1p127)) return true;
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  const uint64_t low = b & ((uint64_t(1) << 29) - 1), half = uint64_t(1) << 28;
  return (low > half ? low - half : half - low) <= 16;
}

#ifdef TREND_VECTOR_EXP
[[gnu::target("avx2,fma")]] void vexp(const float* y, float* out, int n) {
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    __m256d e = _ZGVdN4v_exp(_mm256_cvtps_pd(_mm_loadu_ps(y + k)));
    alignas(32) double v[4];
    _mm256_store_pd(v, e);
    for (int l = 0; l < 4; ++l) out[k + l] = near(v[l]) ? fexp(y[k + l]) : float(v[l]);
  }
  for (; k < n; ++k) out[k] = fexp(y[k]);
}
#endif

}  // namespace

void fexpn(const float* y, float* out, int n) {
#ifdef TREND_VECTOR_EXP
  static const bool vec = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (vec && !tk::literal) return vexp(y, out, n);
#endif
  for (int k = 0; k < n; ++k) out[k] = fexp(y[k]);
}

}  // namespace trend
