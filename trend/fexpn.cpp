// Many exponentials and logarithms at once, each exactly fexp or flog: the C library's
// vector functions where the processor has them, rounded to float, and the scalar function
// wherever that rounding could differ.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "trend/calc.h"
#include "toolkit/literal.h"

// GCC on x86-64 glibc only: clang refuses the AVX argument of a function declared without
// the AVX target, and other libraries have no libmvec.
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(__clang__)
#include <immintrin.h>
// libmvec: 4 exponentials, 4 logarithms, each within 4 units of the last place.
extern "C" __m256d _ZGVdN4v_exp(__m256d);
extern "C" __m256d _ZGVdN4v_log(__m256d);
#define TREND_VECTOR_EXP 1
#endif

namespace trend {

namespace {

#ifdef TREND_VECTOR_EXP
// f(y[k]) for k < n through the vector function v, each as float(scalar f), where a double
// within 16 units of its last place of v's could round to another float than v's: |v| within
// 16 units of the midpoint of two floats, or outside the normal floats (where the float grid
// changes), or not a number. Away from those, v's and the correctly rounded value round to
// the same float. The test runs on four lanes at once; only the lanes it flags are redone.
// With P, the argument is y[k] x and the result 1 - f(y[k] x), each rounded as in scalar code.
template <__m256d (*V)(__m256d), float (*F)(float), bool P = false>
[[gnu::target("avx2,fma")]] void vecn(const float* y, float* out, int n, float x = 1) {
  const __m256d lo = _mm256_set1_pd(0x1p-125), hi = _mm256_set1_pd(0x1p127);
  const __m256d nosign = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
  const __m256i lowbits = _mm256_set1_epi64x((int64_t(1) << 29) - 1);
  const __m256i off = _mm256_set1_epi64x((int64_t(1) << 28) - 16);  // half - 16
  const __m256i top = _mm256_set1_epi64x(33);
  const __m256i none = _mm256_set1_epi64x(-1);
  const __m128 xs = _mm_set1_ps(x), ones = _mm_set1_ps(1.0f);
  auto one = [&](float v) { return P ? 1.0f - F(v * x) : F(v); };
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    __m128 yk = _mm_loadu_ps(y + k);
    if (P) yk = _mm_mul_ps(yk, xs);
    const __m256d e = V(_mm256_cvtps_pd(yk));
    const __m256d a = _mm256_and_pd(e, nosign);
    const __m256d normal =
        _mm256_and_pd(_mm256_cmp_pd(a, lo, _CMP_GE_OQ), _mm256_cmp_pd(a, hi, _CMP_LT_OQ));
    // low - half + 16 in [0, 32]: low within 16 of the half.
    const __m256i t = _mm256_sub_epi64(_mm256_and_si256(_mm256_castpd_si256(a), lowbits), off);
    const __m256i mid = _mm256_and_si256(_mm256_cmpgt_epi64(t, none), _mm256_cmpgt_epi64(top, t));
    const int redo = _mm256_movemask_pd(_mm256_or_pd(_mm256_castsi256_pd(mid),
                                                     _mm256_xor_pd(normal, _mm256_castsi256_pd(none))));
    __m128 r = _mm256_cvtpd_ps(e);
    if (P) r = _mm_sub_ps(ones, r);
    _mm_storeu_ps(out + k, r);
    if (redo)
      for (int l = 0; l < 4; ++l)
        if (redo >> l & 1) out[k + l] = one(y[k + l]);
  }
  for (; k < n; ++k) out[k] = one(y[k]);
}

bool vector() {
  static const bool v = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return v && !tk::literal;
}
#endif

}  // namespace

void fexpn(const float* y, float* out, int n) {
#ifdef TREND_VECTOR_EXP
  if (vector()) return vecn<_ZGVdN4v_exp, fexp>(y, out, n);
#endif
  for (int k = 0; k < n; ++k) out[k] = fexp(y[k]);
}

void fexpcn(const float* y, float x, float* out, int n) {
#ifdef TREND_VECTOR_EXP
  if (vector()) return vecn<_ZGVdN4v_exp, fexp, true>(y, out, n, x);
#endif
  for (int k = 0; k < n; ++k) out[k] = 1.0f - fexp(y[k] * x);
}

void flogn(const float* x, float* out, int n) {
#ifdef TREND_VECTOR_EXP
  if (vector()) return vecn<_ZGVdN4v_log, flog>(x, out, n);
#endif
  for (int k = 0; k < n; ++k) out[k] = flog(x[k]);
}

}  // namespace trend
