// The parts of the report that say how far the trends can be trusted: the findings that
// open the page, the effort diagnostics per period, and the validation's section.
#pragma once

#include "tfactor/report/data.h"
#include "tfactor/report/svg.h"

namespace tf::report {

// The counts of the trend categories, the effort warnings, the validation's verdict and
// the steepest trends with a call.
void findings(svg::Writer& w, const Results& r);
// Small plots of periods.csv: samples recorded, records, effort, benchmark mean factor.
void effort_panel(svg::Writer& w, const Results& r);
// "How far to trust these trends": validation.csv as a table with its verdict, or how to
// make one.
void trust(svg::Writer& w, const Results& r);

// The species with a significant slope (p < 0.05), steepest (largest absolute slope)
// first, leaving out those whose trend is insufficient; `skipped` receives their number.
std::vector<size_t> steepest(const Results& r, size_t& skipped);

}  // namespace tf::report
