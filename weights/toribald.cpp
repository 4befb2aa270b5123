/*
 * Asks for two input files, two output files and a neighbour count, then turns species records and
 * distance ranks into similarity and weight lines. The dialogue hands its open files to the
 * computing step, which loads and numbers the tables, counts records and ranks neighbours. A
 * literal build works on square sample-by-sample tables, the other build on the listed pairs
 * alone. Both paths meet again for the closing console line and the closing of the outputs.
 */
#include "weights/toribald.h"

#include "weights/inputs.h"
#include "toolkit/literal.h"
#include "toolkit/prompts.h"
#include "toolkit/tokenise.h"
#include "weights/simil.h"

namespace weights {

namespace {
void banner(tk::Out& o) {
  static const tk::Layout title(
      "(/,/,1X,'TORIBALD - Neighbourhood similarity based on training-set species and "
      "physical proximity',/)");
  static const tk::Layout limits(
      "(1X,'NOTE PARAMETER LIMITS: Sites',I5,' Species',I6,1X,"
      "'Training-set number of records',I9,/)");
  tk::put(o, title, {});
  const Limits& l = weights::limits();
  tk::put(o, limits, {int32_t(l.sa), int32_t(l.sp), int32_t(l.rec)});
}
}  // namespace

void run(tk::Con& con) {
  static const tk::Layout askspec(
      "(1X,'Type name of input file with Training-set species data [sample species] ....')");
  static const tk::Layout askdist("(1X,'Type name of input file with physical distances ....')");
  static const tk::Layout asksim("(1X,'Type name of Training-set similarity output file ...')");
  static const tk::Layout askwt("(1X,'Type name of weights output file for use in Velmoran ...')");
  static const tk::Layout askn("(1X,'Type number of neighbours to include ...')");

  tk::In specf, distf;  // training-set species file, distance file
  tk::Out simf, wtf;    // similarity file, weight file
  banner(con.out);
  tk::put(con.out, askspec, {});
  tk::filin(con, specf);
  tk::put(con.out, askdist, {});
  tk::filin(con, distf);
  tk::put(con.out, asksim, {});
  tk::filout(con, simf);
  tk::put(con.out, askwt, {});
  tk::filout(con, wtf);
  tk::put(con.out, askn, {});
  int32_t neigh = 0;  // neighbours to include; a lone comma or slash leaves it 0
  tk::coni(con, neigh);

  // A capacity stop becomes a console line and control goes on to the closing pause, as after a
  // normal run.
  try {
    compute(con.out, specf, distf, simf, wtf, neigh);
  } catch (const Limit& l) {
    tk::putf(con.out, {l.text, l.lim});
  }
  tk::hold(con, {&wtf, &simf});
}

void compute(tk::Out& con, tk::In& specf, tk::In& distf, tk::Out& simf, tk::Out& wtf,
             int32_t neigh, Lines* lines, const Dist* dmem, const TrainingPairs* smem) {
  Tables t;
  if (tk::literal) dmem = nullptr, smem = nullptr;
  // distmem is not given t, so the distance lines stay out of the tables here and listed receives
  // the same dmem further down.
  if (dmem) distmem(*dmem, con);
  else readdist(distf, con, t);
  Training tr;
  readspec(specf, con, tr, smem);
  tk::putf(con, {"Sorting main data ..."});
  number(tr, t);
  tk::putf(con, {"Sort completed"});

  Totals tot = totals(t, con);
  int32_t neigh1 = 0;
  if (tk::literal) {
    // Order matters: physnb scales the counts of simcnt in place, and wrout needs both the scaled
    // counts and the ranks.
    std::vector<float> simil = simcnt(t, con);
    std::vector<int32_t> iseqq;
    neigh1 = physnb(t, con, simil, iseqq);
    if (neigh1 == 0) tk::putf(wtf, {"Unrecognized sample names in distance data"});
    wrout(t, tot, simil, iseqq, neigh, neigh1, con, simf, wtf);
  } else {
    int32_t nrec = int32_t(t.ddji.size());
    // No square count runs on this path, so its progress lines are printed here: 45000 records
    // give 20000 and 40000.
    for (int32_t k = 20000; k <= nrec; k += 20000) tk::putf(con, {" Similarities", k});
    Listed ls = listed(t, con, dmem);
    neigh1 = ls.neigh1;
    if (neigh1 == 0) tk::putf(wtf, {"Unrecognized sample names in distance data"});
    wrsparse(t, tot, ls, neigh, con, simf, wtf, lines);
    if (lines) {
      // Every word one token that a blank follows in its field.
      bool tokens = neigh1 != 0;
      for (int n = 1; n <= t.sa.n && tokens; ++n) tokens = tk::token9(t.sa.at(n));
      // When neigh1 is 0 or a name fails token9, whole is false and words is left as it was.
      lines->whole = tokens;
      if (tokens) lines->words.assign(t.sa.w.begin(), t.sa.w.begin() + t.sa.n);
    }
  }
  tk::putf(con, {"neigh,neigh1", neigh, neigh1});
  wtf.close();
  simf.close();
}

}  // namespace weights
