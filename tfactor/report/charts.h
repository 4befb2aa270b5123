// The sections of the report that draw: the species table with its sparklines, the species
// plots, the maps of the samples and the histogram of input phi.
#pragma once

#include "tfactor/report/data.h"
#include "tfactor/report/svg.h"

namespace tf::report {

void species_table(svg::Writer& w, const Results& r);
void plots(svg::Writer& w, const Results& r);
void maps(svg::Writer& w, const Results& r);
void histogram(svg::Writer& w, const Results& r);

}  // namespace tf::report
