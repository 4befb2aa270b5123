// The arithmetic of the trend program: the local frequency rescaling (velmor) and the time
// factor estimation (tfcalc), each with a fast path that gives exactly the same values.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "toolkit/dict.h"
#include "toolkit/records.h"

namespace trend {

// The 32-bit result of the 64-bit logarithm, exponential and square root.
inline float flog(float x) { return float(std::log(double(x))); }
inline float fexp(float x) { return float(std::exp(double(x))); }
inline float fsqrt(float x) { return float(std::sqrt(double(x))); }
// out[k] = fexp(y[k]) for k < n, the same bits, several at a time where the processor can.
void fexpn(const float* y, float* out, int n);
// out[k] = 1 - fexp(y[k] x) for k < n, the same bits, the same way.
void fexpcn(const float* y, float x, float* out, int n);
// One pass's sums over the heavy terms h < n in order, p = 1 - fexp(y[h] x): est += w[h] p and,
// when var is given, *var += w2[h] p (1 - p), each addition rounded as in scalar code.
void fexpsums(const float* y, const float* w, const float* w2, int n, float x, float& est,
              float* var);
// For tfsparse's set-up, entries a, a + 1, ... of fi and fv a block of heavyblock at a time
// while every entry of the block is heavy (its 1 - P neither 1 nor one of the 64 floats
// below 1): each one's flog(1 - P), weight and squared weight appended at hq, hw, hw2[nh],
// its counts of chances above 0 and above the cap added to n0 and n98. Returns where it
// stopped: nf, or the first block with another entry (a itself where there is no vector
// unit).
constexpr int heavyblock = 8;
int heavyrun(const float* s, const int32_t* fi, const float* fv, int a, int nf, float* hq, float* hw,
             float* hw2, int& nh, int& n0, int& n98);
// out[k] = flog(x[k]) for k < n, the same way.
void flogn(const float* x, float* out, int n);

// The rescaling of a frequency x with the exponent alpha: 1 - (1 - x)^alpha.
inline float rescal(float x, float alpha) { return 1.0f - fexp(alpha * flog(1.0f - x)); }

// For a loop whose pass p starts from the same value as its pass k < p, so that passes
// repeat with period p - k: the earlier pass whose outcome pass `at` (>= k) repeats.
inline int repeated(int k, int p, int at) { return k + (at - k) % (p - k); }

constexpr float fclip = 0.99999f;  // upper clip of a neighbourhood frequency
constexpr float fmin = 1e-10f;     // lower clip
constexpr float phitol = 0.0003f;  // allowed distance of phi from the target
constexpr int phiits = 100;        // passes of the search for the exponent

// The rescaling found for one neighbourhood.
struct Fit {
  float phiin = 0;   // phi of the clipped frequencies (Phi_in, first pass)
  float spin = 0;    // sum of the clipped frequencies (Spnum_in)
  float alpha = 1;   // the exponent: one update beyond the last evaluation
  float phiout = 0;  // phi at the last evaluation (Phi_out)
  float spout = 0;   // sum of the rescaled frequencies there (Spnum_out)
  int iter = 0;      // passes used; phiits + 1 when phi did not come near the target
};

// Work space of velmor, reused from sample to sample.
struct VelWork {
  std::vector<float> q;               // per species: -ln(1 - f)
  std::vector<int32_t> act;           // species (from 0) whose q is not 0, ascending
  std::vector<int32_t> ua;            // per entry of act: its distinct q
  std::vector<float> uq, up;          // distinct q values; their p at the current exponent
  std::vector<float> uy;              // per species: 1 - f, whose logarithm gives q
  std::vector<uint32_t> slot, stamp;  // hash of the distinct q values
  uint32_t gen = 0;
  bool nonfinite = false;             // the last fit met an exponent that is not finite
  std::vector<int32_t> ord;           // velsparse: the listed species in ranking order
  std::vector<float> key;             // velsparse: their ranking keys
  std::vector<uint64_t> pk;           // velsparse: key and place as one number to sort
  std::vector<float> rx, rt, rr;      // velsparse: frequencies to rescale; scratch; rescaled
};

// Clips f[0..nsp) into [fmin, fclip] in place and finds the exponent that brings the
// frequency-weighted mean of the rescaled frequencies to the target phi.
Fit fitalpha(float* f, int nsp, float target, VelWork& wk);

// The same two lines as CSV rows with full names, for a run that asks for them: the sample's
// full name, the species' full names by species number - 1, and the two streams (either
// may be null).
struct VelCsv {
  std::string_view name;                             // the sample's and species' names as
  const std::vector<std::string>* spnames = nullptr;  // CSV fields (tk::csvfield)
  tk::Out* stats = nullptr;
  tk::Out* freq = nullptr;
};

// velmor for sample number i (from 1): fits f (clipped in place), fills resc (rescaled
// frequency by species) and rank (species number, from 1, at each rank), writes the
// sample's line of the sample stats file (with the header for sample 1) and its lines of the
// rescaled frequency file. pres: 1 where the species was recorded at the sample itself.
Fit velmor(int i, int nospp, const uint8_t* pres, float* f, int nsp, float* resc, int32_t* rank,
           const tk::Word& name, const tk::Dict& spdict, float target, float wgtn2, tk::Out& stats,
           tk::Out& freq, VelWork& wk, const VelCsv* csv = nullptr);

// velmor for a row that lists only some species: js (species numbers, ascending) and f
// their frequencies (clipped in place), n of them; every other species has frequency 0. kz:
// per species number - 1, the ranking key of a frequency of 0, strictly ascending. Writes the
// same lines as velmor on the whole row, fills resc[0..n) with the rescaled frequency of each
// listed species, and the benchmark species (ascending) with their total as bench() gives
// them. Returns false, having written nothing, where the shortcut cannot promise velmor's
// bytes (an exponent or a Spnum_out that is not finite and positive, a frequency that is not a
// number): velmor on the whole row is then the way. freqlines false leaves out the lines of
// the rescaled frequency file (nobody reads them).
bool velsparse(int i, int nospp, const uint8_t* pres, const int32_t* js, float* f, int n, int nsp,
               const float* kz, float* resc, const tk::Word& name, const tk::Dict& spdict,
               float target, float wgtn2, float blim, const float* bfac, tk::Out& stats,
               tk::Out& freq, VelWork& wk, const VelCsv* csv, Fit& fit,
               std::vector<int32_t>& bsp, float& btot, bool freqlines = true);

// The literal twin of velmor: every pass over every species, every species rescaled (the
// rescaling stage of the literal build calls it). pres: the sample's row of the presence table.
Fit velmorlit(int i, int nospp, const int32_t* pres, float* f, int nsp, float* resc,
              int32_t* rank, const tk::Word& name, const tk::Dict& spdict, float target,
              float wgtn2, tk::Out& stats, tk::Out& freq, const VelCsv* csv = nullptr);

// What tfcalc gives for one species and period.
struct Tf {
  float tf = 0;     // time factor (TFactor)
  float sd = 0;     // its standard deviation (St_Dev)
  float spt = 0;    // weighted number of samples with a record (___spt)
  float est = 0;    // expected weighted number at the fitted factor (___est)
  int32_t cnt = 0;  // samples with a record (_Count)
  int32_t n0 = 0;   // samples whose recording chance is above 0 (N>0.00)
  int32_t n98 = 0;  // samples whose recording chance is above 0.98 (N>0.98)
};

// The benchmark species of one sample from its rank order (species numbers from 1) and
// Spnum_out: the species at rank 1 and every rank n with n / spout below the limit get 1 in
// ib (by species), the others 0. Returns the benchmark total: 1e-7 plus their factors.
float bench(int nsp, const int32_t* rank, float spout, float blim, const float* bfac, uint8_t* ib);

// The percentile position of the summary for nsa samples (from 1): the whole part of
// 0.985 x nsa, and 1 for a single sample.
inline int pctpos(int nsa) { return nsa < 2 ? 1 : 197 * nsa / 200; }

// The weight of a sample with sampling effort s.
inline float sweight(float s) { return s >= 0.0995f ? 1.0f : 10.0f * s + 0.005f; }

// tfcalc over all n samples in every pass: z presence (0 or 1), s sampling effort, f rescaled
// frequency, each by sample.
Tf tfcalc(const int32_t* z, const float* s, const float* f, int n);

// Work space of tfsparse, reused from call to call.
struct TfWork {
  std::vector<int32_t> lh, ls;     // light run r: before heavy entry lh[r], light entries [ls[r], ls[r + 1])
  std::vector<int32_t> ld;         // light entries: their class d (1 - P = 1 - d 2^-24)
  std::vector<float> lw, lw2;      // their weight and squared weight
  std::vector<float> hq;           // per heavy entry: -q (the logarithm of 1 - P)
  std::vector<float> hw, hw2;      // per heavy entry: weight and squared weight
};

// tfcalc with the same results from sparse inputs: zi the nz samples (from 0, ascending,
// distinct) with a record; fi, fv the nf samples (ascending) whose frequency is not zero and
// their frequencies; s the sampling effort of all n samples, every one finite.
Tf tfsparse(const int32_t* zi, int nz, const int32_t* fi, const float* fv, int nf, const float* s,
            int n, TfWork& wk);

}  // namespace trend
