// Many exponentials and logarithms at once, each exactly fexp or flog: where the processor
// has the vector instructions, four at a time by double routines of our own (a polynomial
// after the usual range reduction, no table), rounded to float, and the scalar function
// wherever that rounding could differ from the C library's.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "trend/calc.h"
#include "toolkit/literal.h"

// GCC on x86-64 glibc only: clang refuses the AVX argument of a function declared without
// the AVX target, and the check below relies on glibc's exp and log, within one unit of
// the last place.
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(__clang__)
#include <immintrin.h>
#define TREND_VECTOR_EXP 1
#endif

namespace trend {

namespace {

#ifdef TREND_VECTOR_EXP
// a b + c, b and c the same in every lane.
[[gnu::target("avx2,fma")]] inline __m256d fma(__m256d a, double b, double c) {
  return _mm256_fmadd_pd(a, _mm256_set1_pd(b), _mm256_set1_pd(c));
}

// e^y for 4 doubles, within 2^-46 of e^y relative (about 128 units of the last place) for
// |y| <= 100, and not a number outside that range (the caller redoes such lanes). y = k ln 2
// + r with |r| <= ln 2 / 2, e^r by its Taylor series to r^11 (the next term is below 2^-47),
// 2^k put straight into the exponent bits. Inlined into the loop below, this runs at about
// four times the rate of the C library's vector call and its wrapper.
[[gnu::target("avx2,fma")]] inline __m256d expd4(__m256d y) {
  const __m256d k = _mm256_round_pd(_mm256_mul_pd(y, _mm256_set1_pd(0x1.71547652b82fep0)),
                                    _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  // r = y - k ln 2, ln 2 in two parts so that r is exact to well below its last place.
  __m256d r = _mm256_fnmadd_pd(k, _mm256_set1_pd(0x1.62e42fefa39efp-1), y);
  r = _mm256_fnmadd_pd(k, _mm256_set1_pd(0x1.abc9e3b39803fp-56), r);
  // e^r in pairs of terms, then runs of four, for a short chain of dependent steps.
  const __m256d r2 = _mm256_mul_pd(r, r), r4 = _mm256_mul_pd(r2, r2);
  const __m256d b0 = _mm256_fmadd_pd(fma(r, 1.0 / 6, 1.0 / 2), r2, _mm256_add_pd(r, _mm256_set1_pd(1.0)));
  const __m256d b1 = _mm256_fmadd_pd(fma(r, 1.0 / 5040, 1.0 / 720), r2, fma(r, 1.0 / 120, 1.0 / 24));
  const __m256d b2 =
      _mm256_fmadd_pd(fma(r, 1.0 / 39916800, 1.0 / 3628800), r2, fma(r, 1.0 / 362880, 1.0 / 40320));
  const __m256d p = _mm256_fmadd_pd(_mm256_fmadd_pd(b2, r4, b1), r4, b0);  // 1 + r + ... + r^11/11!
  // 2^k: k + 2^52 + 1023 holds k + 1023 in its low bits; shifted up, they are the exponent.
  const __m256i e2 =
      _mm256_slli_epi64(_mm256_castpd_si256(_mm256_add_pd(k, _mm256_set1_pd(0x1p52 + 1023))), 52);
  return _mm256_mul_pd(p, _mm256_castsi256_pd(e2));
}

// log x for 4 doubles that are positive normal floats, within 2^-50 of log x relative (about
// 8 units of the last place). x = 2^e m with m in [sqrt(1/2), sqrt 2), log m = 2 atanh f
// for f = (m - 1) / (m + 1), |f| <= 0.172, by its series to f^19 (the next term is below
// 2^-55 of the sum). xb: the bits of the floats.
[[gnu::target("avx2,fma")]] inline __m256d logd4(__m128i xb) {
  const __m128i off = _mm_set1_epi32(0x3f3504f3);  // the bits of sqrt(1/2)
  const __m128i t = _mm_sub_epi32(xb, off);
  const __m128i e = _mm_srai_epi32(t, 23);
  const __m128 m = _mm_castsi128_ps(_mm_add_epi32(_mm_and_si128(t, _mm_set1_epi32(0x7fffff)), off));
  const __m256d md = _mm256_cvtps_pd(m), one = _mm256_set1_pd(1.0);
  // m - 1 and m + 1 are exact, so f is within half a unit of its last place.
  const __m256d f = _mm256_div_pd(_mm256_sub_pd(md, one), _mm256_add_pd(md, one));
  const __m256d s = _mm256_mul_pd(f, f), s2 = _mm256_mul_pd(s, s), s4 = _mm256_mul_pd(s2, s2);
  // 1 + s/3 + s^2/5 + ... + s^9/19, in pairs, then pairs of pairs.
  const __m256d a0 = fma(s, 1.0 / 3, 1.0), a1 = fma(s, 1.0 / 7, 1.0 / 5);
  const __m256d a2 = fma(s, 1.0 / 11, 1.0 / 9), a3 = fma(s, 1.0 / 15, 1.0 / 13);
  const __m256d a4 = fma(s, 1.0 / 19, 1.0 / 17);
  const __m256d b0 = _mm256_fmadd_pd(a1, s2, a0), b1 = _mm256_fmadd_pd(a3, s2, a2);
  const __m256d c = _mm256_fmadd_pd(_mm256_fmadd_pd(a4, s4, b1), s4, b0);
  const __m256d lm = _mm256_mul_pd(_mm256_add_pd(f, f), c);
  // e ln 2 + log m, ln 2 in two parts.
  const __m256d ed = _mm256_cvtepi32_pd(e);
  return _mm256_fmadd_pd(ed, _mm256_set1_pd(0x1.62e42fefa39efp-1),
                         _mm256_fmadd_pd(ed, _mm256_set1_pd(0x1.abc9e3b39803fp-56), lm));
}

// The lanes (bits 0-3) whose double is within 1024 units of its last place of the midpoint
// of two floats (the low 29 of its 52 bits, plus 1024 and cut to steps of 2048, are the
// half). Elsewhere, a double within 1024 units of it rounds to the same float, so expd4's
// and logd4's, well within that of e^y and log x, round as the C library's, which is within
// one unit.
[[gnu::target("avx2,fma")]] inline int midhalf(__m256d v) {
  constexpr int64_t m = 1024, half = int64_t(1) << 28;
  const __m256i b = _mm256_add_epi64(_mm256_castpd_si256(v), _mm256_set1_epi64x(m));
  const __m256i cut = _mm256_set1_epi64x(((int64_t(1) << 29) - 1) & ~(2 * m - 1));
  return _mm256_movemask_pd(_mm256_castsi256_pd(
      _mm256_cmpeq_epi64(_mm256_and_si256(b, cut), _mm256_set1_epi64x(half))));
}

// fexp(y[k]) for the 4 floats at y, or with P 1 - fexp(y[k] x) (the product rounded to float
// first), as the scalar code rounds them: expd4's double where it rounds as the C library's
// (midhalf), the scalar function for the other lanes and for arguments beyond +-86 or not
// a number, where the float result could be subnormal or infinite.
template <bool P>
[[gnu::target("avx2,fma")]] inline __m128 vexp4(const float* y, float x) {
  __m128 yk = _mm_loadu_ps(y);
  if (P) yk = _mm_mul_ps(yk, _mm_set1_ps(x));
  const __m128 nosign = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const int far = _mm_movemask_ps(_mm_cmp_ps(_mm_and_ps(yk, nosign), _mm_set1_ps(86.0f), _CMP_NLE_UQ));
  const __m256d e = expd4(_mm256_cvtps_pd(yk));
  __m128 r = _mm256_cvtpd_ps(e);
  if (P) r = _mm_sub_ps(_mm_set1_ps(1.0f), r);
  if (const int redo = far | midhalf(e)) {
    alignas(16) float o[4];
    _mm_store_ps(o, r);
    for (int l = 0; l < 4; ++l)
      if (redo >> l & 1) o[l] = P ? 1.0f - fexp(y[l] * x) : fexp(y[l]);
    r = _mm_load_ps(o);
  }
  return r;
}

// flog of the 4 floats at x as the scalar code rounds them: logd4's double where it rounds
// to the same float as the C library's (see midhalf), the scalar function for the other
// lanes and for arguments that are not positive normal floats.
[[gnu::target("avx2,fma")]] inline __m128 vlog4(__m128 xk) {
  const int odd = _mm_movemask_ps(_mm_or_ps(_mm_cmp_ps(xk, _mm_set1_ps(0x1p-126f), _CMP_NGE_UQ),
                                            _mm_cmp_ps(xk, _mm_set1_ps(0x1.fffffep127f), _CMP_GT_OQ)));
  const __m256d l = logd4(_mm_castps_si128(xk));
  __m128 r = _mm256_cvtpd_ps(l);
  if (const int redo = odd | midhalf(l)) {
    alignas(16) float o[4], x[4];
    _mm_store_ps(o, r), _mm_store_ps(x, xk);
    for (int k = 0; k < 4; ++k)
      if (redo >> k & 1) o[k] = flog(x[k]);
    r = _mm_load_ps(o);
  }
  return r;
}

template <bool P>
[[gnu::target("avx2,fma")]] void vexpn(const float* y, float* out, int n, float x) {
  int k = 0;
  for (; k + 4 <= n; k += 4) _mm_storeu_ps(out + k, vexp4<P>(y + k, x));
  for (; k < n; ++k) out[k] = P ? 1.0f - fexp(y[k] * x) : fexp(y[k]);
}

[[gnu::target("avx2,fma")]] void vlogn(const float* x, float* out, int n) {
  int k = 0;
  for (; k + 4 <= n; k += 4) _mm_storeu_ps(out + k, vlog4(_mm_loadu_ps(x + k)));
  for (; k < n; ++k) out[k] = flog(x[k]);
}

// fexpsums with the exponentials four at a time, each group's chances added as soon as they
// are made (the additions are one chain of dependent steps, in the terms' order).
template <bool V>
[[gnu::target("avx2,fma")]] void vexpsums(const float* y, const float* w, const float* w2, int n,
                                          float x, float& est, float& var) {
  float e = est, v = var;
  int h = 0;
  for (; h + 4 <= n; h += 4) {
    alignas(16) float p[4];
    _mm_store_ps(p, vexp4<true>(y + h, x));
    for (int l = 0; l < 4; ++l) {
      e += w[h + l] * p[l];
      if (V) v += w2[h + l] * p[l] * (1.0f - p[l]);
    }
  }
  for (; h < n; ++h) {
    const float p = 1.0f - fexp(y[h] * x);
    e += w[h] * p;
    if (V) v += w2[h] * p * (1.0f - p);
  }
  est = e, var = v;
}

[[gnu::target("avx2,fma")]] int vheavyrun(const float* s, const int32_t* fi, const float* fv, int a,
                                         int nf, float* hq, float* hw, float* hw2, int& nh,
                                         int& n0, int& n98) {
  static_assert(heavyblock == 8);
  const __m256 pcap = _mm256_set1_ps(0.98f), one = _mm256_set1_ps(1.0f);
  for (; a + 8 <= nf; a += 8) {
    const int32_t* f = fi + a;
    const __m256 si = _mm256_setr_ps(s[f[0]], s[f[1]], s[f[2]], s[f[3]], s[f[4]], s[f[5]], s[f[6]], s[f[7]]);
    const __m256 p = _mm256_mul_ps(si, _mm256_loadu_ps(fv + a));
    const __m256 above = _mm256_cmp_ps(p, pcap, _CMP_GT_OQ);
    const __m256 om = _mm256_sub_ps(one, _mm256_blendv_ps(p, pcap, above));  // 1 - P
    // Heavy: 1 - P is not 1 and, where it is below 1, its distance d from 1 in float steps
    // is not in [1, 64].
    const __m256i d = _mm256_sub_epi32(_mm256_castps_si256(one), _mm256_castps_si256(om));
    const __m256i dlight = _mm256_and_si256(_mm256_cmpgt_epi32(d, _mm256_setzero_si256()),
                                            _mm256_cmpgt_epi32(_mm256_set1_epi32(65), d));
    const __m256 light = _mm256_and_ps(_mm256_cmp_ps(om, one, _CMP_LT_OQ), _mm256_castsi256_ps(dlight));
    const __m256 heavy = _mm256_andnot_ps(light, _mm256_cmp_ps(om, one, _CMP_NEQ_UQ));
    if (_mm256_movemask_ps(heavy) != 0xff) break;
    n0 += std::popcount(unsigned(_mm256_movemask_ps(_mm256_cmp_ps(p, _mm256_setzero_ps(), _CMP_GT_OQ))));
    n98 += std::popcount(unsigned(_mm256_movemask_ps(above)));
    // sweight: 1 from 0.0995 on, 10 s + 0.005 below (a product, then a sum, as in scalar code).
    const __m256 w = _mm256_blendv_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(10.0f), si), _mm256_set1_ps(0.005f)), one,
        _mm256_cmp_ps(si, _mm256_set1_ps(0.0995f), _CMP_GE_OQ));
    _mm_storeu_ps(hq + nh, vlog4(_mm256_castps256_ps128(om)));
    _mm_storeu_ps(hq + nh + 4, vlog4(_mm256_extractf128_ps(om, 1)));
    _mm256_storeu_ps(hw + nh, w);
    _mm256_storeu_ps(hw2 + nh, _mm256_mul_ps(w, w));
    nh += 8;
  }
  return a;
}

bool vector() {
  static const bool v = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return v && !tk::literal;
}
#endif

}  // namespace

void fexpn(const float* y, float* out, int n) {
#ifdef TREND_VECTOR_EXP
  if (vector()) return vexpn<false>(y, out, n, 1.0f);
#endif
  for (int k = 0; k < n; ++k) out[k] = fexp(y[k]);
}

void fexpcn(const float* y, float x, float* out, int n) {
#ifdef TREND_VECTOR_EXP
  if (vector()) return vexpn<true>(y, out, n, x);
#endif
  for (int k = 0; k < n; ++k) out[k] = 1.0f - fexp(y[k] * x);
}

void fexpsums(const float* y, const float* w, const float* w2, int n, float x, float& est,
              float* var) {
  float v = var ? *var : 0.0f;
#ifdef TREND_VECTOR_EXP
  if (vector()) {
    var ? vexpsums<true>(y, w, w2, n, x, est, v) : vexpsums<false>(y, w, w2, n, x, est, v);
    if (var) *var = v;
    return;
  }
#endif
  for (int h = 0; h < n; ++h) {
    const float p = 1.0f - fexp(y[h] * x);
    est += w[h] * p;
    if (var) v += w2[h] * p * (1.0f - p);
  }
  if (var) *var = v;
}

int heavyrun(const float* s, const int32_t* fi, const float* fv, int a, int nf, float* hq, float* hw,
             float* hw2, int& nh, int& n0, int& n98) {
#ifdef TREND_VECTOR_EXP
  if (vector()) return vheavyrun(s, fi, fv, a, nf, hq, hw, hw2, nh, n0, n98);
#endif
  (void)s, (void)fi, (void)fv, (void)nf, (void)hq, (void)hw, (void)hw2, (void)nh, (void)n0, (void)n98;
  return a;
}

void flogn(const float* x, float* out, int n) {
#ifdef TREND_VECTOR_EXP
  if (vector()) return vlogn(x, out, n);
#endif
  for (int k = 0; k < n; ++k) out[k] = flog(x[k]);
}

}  // namespace trend
