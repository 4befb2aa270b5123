# Writes the report page's style sheet and script as a C++ source, as the CMake build
# embeds them (tfactor/report/embed.cmake): tf::report::style and tf::report::script, each
# a line break followed by the file's bytes. Run by configure:
#   Rscript tools/assets.R REPORT_FOLDER OUT
a <- commandArgs(TRUE)
bytes <- function(f) {
  p <- file.path(a[1], f)
  b <- c(as.raw(10), readBin(p, "raw", file.size(p)))
  s <- paste0("'\\x", as.character(b), "',")
  unname(tapply(s, (seq_along(s) - 1) %/% 16, paste, collapse = ""))
}
writeLines(c("// Written by the R package's configure from report.css and report.js.",
             "#include \"tfactor/report/assets.h\"", "",
             "namespace tf::report {", "namespace {",
             "const char css[] = {", bytes("report.css"), "};",
             "const char js[] = {", bytes("report.js"), "};",
             "}  // namespace",
             "const std::string_view style(css, sizeof css);",
             "const std::string_view script(js, sizeof js);",
             "}  // namespace tf::report"), a[2])
