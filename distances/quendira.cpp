#include "distances/quendira.h"

#include <vector>

#include "toolkit/dict.h"
#include "toolkit/literal.h"
#include "distances/dists.h"
#include "distances/locs.h"
#include "toolkit/prompts.h"
#include "toolkit/tokenise.h"

namespace distances {

void run(tk::Con& con) {
  static const tk::Layout banner(
      "(/,/,' QUENDIRA - Sample distances in neighbourhoods',/,/,"
      "' Type name of file with locations ....')");
  static const tk::Layout askout(
      "(1X,'Type name of output file with ','neighbourhood distances ...')");
  static const tk::Layout askn("(1X,'Type number of neighbours to include ...')");

  tk::put(con.out, banner, {});
  tk::In loc;  // the location file
  tk::filin(con, loc);
  tk::put(con.out, askout, {});
  tk::Out dis;  // the distance file
  tk::filout(con, dis);
  tk::put(con.out, askn, {});
  int32_t nn = 0;  // neighbours to write per sample; stays 0 when the answer gives no value
  tk::coni(con, nn);

  if (compute(loc, con.out, dis, nn) < 0) {
    tk::put(con.out, fulllayout(), {int32_t(limits().sa)});
    tk::hold(con, {&dis});
  }
  tk::hold(con, {&dis});
}

const tk::Layout& fulllayout() {
  static const tk::Layout full("(1X,'Number of samples exceeds maximum which is',I7)");
  return full;
}

namespace {

// The distance file from the samples and their coordinates (of sample i + 1 at i), and the
// records as numbers into pairs when given; closes dis.
void finish(const tk::Dict& sa, const float* aeast, const float* anorth, tk::Out& con, tk::Out& dis,
            int32_t nn, int nthr, Pairs* pairs) {
  int32_t* nbout = nullptr;
  bool tokens = nn <= 99999;  // ranks of five digits and names that read back as they are
  for (int n = 1; n <= sa.n && tokens; ++n) tokens = tk::token9(sa.at(n));
  if (pairs && !tk::literal && tokens) {
    pairs->given = true;
    pairs->kk = nn < sa.n ? (nn > 0 ? nn : 0) : sa.n;
    pairs->words.assign(sa.w.begin(), sa.w.begin() + sa.n);
    pairs->nb.assign(size_t(sa.n) * size_t(pairs->kk), 0);
    nbout = pairs->nb.data();
  }
  dists(dis, con, sa, aeast, anorth, nn, nthr, nbout);
  dis.close();
}

}  // namespace

int32_t compute(tk::In& loc, tk::Out& con, tk::Out& dis, int32_t nn, int nthr, Pairs* pairs) {
  tk::Dict sa(limits().sa);  // sample names in byte order; a sample's number is its position
  if (pass1(loc, con, sa) > limits().sa) return -1;
  loc.rewind();
  std::vector<float> aeast(size_t(sa.n)), anorth(size_t(sa.n));  // coordinates of sample i + 1
  pass2(loc, con, sa, aeast.data(), anorth.data());
  loc.close();
  finish(sa, aeast.data(), anorth.data(), con, dis, nn, nthr, pairs);
  return sa.n;
}

int32_t compute(const Locations& loc, tk::Out& dis, int32_t nn, int nthr, Pairs* pairs) {
  if (loc.n > limits().sa) return -1;
  tk::Dict sa(0);
  sa.w.assign(loc.words, loc.words + loc.n);
  sa.cap = sa.n = loc.n;
  tk::Out drop{tk::Out::Discard{}};
  finish(sa, loc.east, loc.north, drop, dis, nn, nthr, pairs);
  return sa.n;
}

}  // namespace distances
