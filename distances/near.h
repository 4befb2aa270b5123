// Nearest samples: the stored distance of two samples, the spatial index over the finite
// locations, and the ranking of one sample's neighbours in the order of the full heap sort
// (ascending stored distance, ties by sample number).
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace distances {

// The stored distance of two locations: dx and dy rounded to 32 bits, the square root of
// dx*dx + dy*dy taken in 64 bits, the result rounded to 32 bits.
inline float dst(float xj, float yj, float xk, float yk) {
  const double dx = float(xj - xk), dy = float(yj - yk);
  return float(std::sqrt(dx * dx + dy * dy));
}

// One neighbour: its stored distance, its sample number (from 1) and its place in
// Index::order().
struct Nb {
  float d;
  int32_t t;
  int32_t q;
};
// The ranking order: by distance, then by sample number.
inline bool before(const Nb& a, const Nb& b) { return a.d < b.d || (a.d == b.d && a.t < b.t); }
struct Before {
  bool operator()(const Nb& a, const Nb& b) const { return before(a, b); }
};

// The locations of samples 1..n with a k-d tree over their distinct finite places (sites).
// Samples with an infinite or undefined coordinate are kept aside.
class Index {
 public:
  // ae[i], an[i]: easting and northing of sample i + 1. The tables must outlive the index.
  Index(const float* ae, const float* an, int n);

  int n() const { return n_; }
  float east(int32_t t) const { return ae_[t - 1]; }   // easting of sample t
  float north(int32_t t) const { return an_[t - 1]; }  // northing of sample t
  bool anynan() const { return anynan_; }              // some coordinate is not a number
  // Every sample number once: the finite places in tree order, then the others. Tables
  // kept in this order are read close together by the rows of nearby samples.
  const std::vector<int32_t>& order() const { return smp; }
  // True when the row of sample t cannot come from the tree: one of its coordinates is not
  // finite, or some sample has an undefined coordinate.
  bool literal(int32_t t) const {
    return anynan_ || !std::isfinite(ae_[t - 1]) || !std::isfinite(an_[t - 1]);
  }

  // The first kk neighbours (kk >= 1, at most n) of sample t, which must not be literal(),
  // into out[0..kk), in ranking order. `heap` is the caller's scratch.
  void nearest(int32_t t, int kk, Nb* out, std::vector<Nb>& heap) const;

 private:
  struct Node {
    float xlo, xhi, ylo, yhi;  // bounding box of the node's sites
    int32_t lo, hi;            // its sites, positions lo..hi-1 of sx, sy
    int32_t mint;              // smallest sample number at its sites
    int32_t kid;               // first of its two children (the second is kid + 1); -1 at a leaf
  };
  // Every sample's distance, then a partial sort; `all` is scratch.
  void scan(float x, float y, int kk, Nb* out, std::vector<Nb>& all) const;

  const float *ae_, *an_;
  int n_;
  bool anynan_ = false;       // some coordinate is not a number: every row is literal
  std::vector<float> sx, sy;  // site coordinates, in tree order
  std::vector<int32_t> sbeg;  // samples at site s: smp[sbeg[s] .. sbeg[s + 1]), ascending
  std::vector<int32_t> smp;   // sample numbers grouped by site, then those of inft
  std::vector<int32_t> pos;   // pos[t - 1]: the place of sample t in smp
  std::vector<Node> nodes;    // the tree; node 0 is the root
  std::vector<int32_t> inft;  // samples with a non-finite coordinate, ascending
  int32_t inf0 = 0;           // place of inft[0] in smp
};

// The literal ranking of one row: the stored distance from (x, y) to every sample 1..n as
// key, the sample number as tag, both sorted by the heap sort; the first kk tags go to out.
// dist and index are scratch of n elements.
void litrow(const Index& ix, float x, float y, int kk, int32_t* out, float* dist, int32_t* index);

}  // namespace distances
