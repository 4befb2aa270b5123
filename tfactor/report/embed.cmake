# Writes OUT, a C++ source that holds the report page's style sheet (CSS) and script (JS)
# as tf::report::style and tf::report::script, each a line break followed by the file's
# bytes, so that it starts on a line of its own inside its element. Run as
#   cmake -DCSS=report.css -DJS=report.js -DOUT=assets.cpp -P embed.cmake
# by the build and by the R package's build script.
function(bytes var file)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," hex "${hex}")
  string(REGEX REPLACE "(('\\\\x..',){16})" "\\1\n" hex "${hex}")
  set(${var} "${hex}" PARENT_SCOPE)
endfunction()
bytes(css "${CSS}")
bytes(js "${JS}")
file(WRITE "${OUT}.tmp" "// Written by tfactor/report/embed.cmake from report.css and report.js; do not edit.
#include \"tfactor/report/assets.h\"

namespace tf::report {
namespace {
const char css[] = {'\\n',
${css}};
const char js[] = {'\\n',
${js}};
}  // namespace
const std::string_view style(css, sizeof css);
const std::string_view script(js, sizeof js);
}  // namespace tf::report
")
# Only a changed text touches OUT, so that an unchanged page is not compiled again.
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
