// The parts of the report page: the style sheet and the script, kept apart from the code
// that writes the markup.
#pragma once

#include <string_view>

namespace tf::report {

extern const std::string_view style;   // the page's CSS, screen and print
extern const std::string_view script;  // sorting, filtering, plots on demand, map colours

// Geometry of a species plot, shared with the script through the embedded data.
struct PlotBox {
  static constexpr double w = 580, h = 330;        // size
  static constexpr double l = 62, r = 18;          // left and right margins
  static constexpr double top = 50, bot = 222;     // the factor panel
  static constexpr double ctop = 234, cbot = 282;  // the record-count panel beneath
};

}  // namespace tf::report
