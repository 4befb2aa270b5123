#include "distances/quendira.h"

#include <vector>

#include "toolkit/dict.h"
#include "distances/dists.h"
#include "distances/locs.h"
#include "toolkit/prompts.h"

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
    tk::hold(con);
  }
  tk::hold(con);
}

const tk::Layout& fulllayout() {
  static const tk::Layout full("(1X,'Number of samples exceeds maximum which is',I7)");
  return full;
}

int32_t compute(tk::In& loc, tk::Out& con, tk::Out& dis, int32_t nn, int nthr) {
  tk::Dict sa(limits().sa);  // sample names in byte order; a sample's number is its position
  if (pass1(loc, con, sa) > limits().sa) return -1;
  loc.rewind();
  std::vector<float> aeast(size_t(sa.n)), anorth(size_t(sa.n));  // coordinates of sample i + 1
  pass2(loc, con, sa, aeast.data(), anorth.data());
  dists(dis, con, sa, aeast.data(), anorth.data(), nn, nthr);
  loc.close();
  dis.close();
  return sa.n;
}

}  // namespace distances
