// The parts of the report page: the style sheet (report.css) and the script (report.js),
// embedded at build time by embed.cmake, and the plot geometry that the script shares.
#pragma once

#include <string_view>

namespace tf::report {

// The page's CSS, screen and print. Colours: Okabe-Ito blue and vermillion for lines and
// marks (distinct for colour-blind readers, and every line also differs by dash or shape),
// viridis for the maps.
extern const std::string_view style;
// Sorting, filtering, plots on demand, map colours. The script reads the data embedded once
// and draws the plot of a chosen species the way the report's own code draws the steepest
// trends (same geometry, same classes).
extern const std::string_view script;

// Geometry of a species plot, shared with the script through the embedded data.
struct PlotBox {
  static constexpr double w = 580, h = 330;        // size
  static constexpr double l = 62, r = 18;          // left and right margins
  static constexpr double top = 50, bot = 222;     // the factor panel
  static constexpr double ctop = 234, cbot = 282;  // the record-count panel beneath
};

}  // namespace tf::report
