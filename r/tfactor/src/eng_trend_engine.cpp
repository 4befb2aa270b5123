/*
 * Runs the trend calculation for a caller without a dialogue. The Watch in compute turns batch
 * mode on, so a limit reached in stop throws Error with the message.
 */
#include "trend/engine.h"

#include "toolkit/prompts.h"
#include "trend/trend.h"

namespace trend {

void stop(tk::Con& con, const Tee& tee, const tk::Layout& l, std::initializer_list<tk::Val> v) {
  tee.put(l, v);
  // This must come before hold, which in batch mode throws Stopped without the message.
  if (tk::batch()) throw Error(tk::message(l, v));
  tk::hold(con);
}

Result compute(const Settings& st, Files& fl, tk::Progress* watch) {
  tk::Watch w(watch, st.threads);
  tk::Scoped<Limits> lim(limits(), st.limits);
  tk::Out drop{tk::Out::Discard{}};
  tk::In noanswers{std::string_view()};  // a run without a dialogue reads no answers
  tk::Con con{noanswers, fl.console ? *fl.console : drop};
  Result r;
  compute(con, fl, st, &r);
  return r;
}

}  // namespace trend
