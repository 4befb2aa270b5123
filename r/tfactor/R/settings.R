# tf_run's settings as the engine declares them (its one table of settings): read once when
# the package loads, their defaults become tf_run's and their ranges are checked in R.
.settings <- NULL

.onLoad <- function(libname, pkgname) {
  ns <- asNamespace(pkgname)
  s <- .Call(tfactor_settings_cpp)
  f <- get("tf_run", envir = ns)
  # The arguments written without a default take the table's (threads keeps R's NULL).
  blank <- vapply(formals(f), function(v) identical(v, quote(expr = )), NA)
  keep <- intersect(names(formals(f))[blank], names(s))
  formals(f)[keep] <- lapply(s[keep], `[[`, "default")
  assign("tf_run", f, envir = ns)
  assign(".settings", s, envir = ns)
}
