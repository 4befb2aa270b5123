# tf_validate: how far the trend calls of a run can be trusted, from replicate data sets
# simulated on the run's own layout (the engine of `tfactor validate`).

tf_validate <- function(res, replicates = 20, seed = 1, change = 0.1, threads = NULL) {
  if (!inherits(res, "tfactor_run") || is.null(res$layout))
    fail("`res` must be the result of tf_run()")
  check_count(replicates, "replicates")
  check_number(change, "change", 0, 1)
  if (!is.numeric(seed) || length(seed) != 1 || !is.finite(seed) || seed < 0 ||
      seed != round(seed) || seed > 2^53)
    fail("`seed` must be a whole number from 0 to 2^53")
  dir <- tempfile("tfactor-layout")
  out <- tempfile("tfactor-validate")
  on.exit(unlink(c(dir, out), recursive = TRUE), add = TRUE)
  write_layout(res, dir)
  opts <- list(results = enc2utf8(dir), out = enc2utf8(out),
               replicates = as.integer(replicates), seed = format(seed, scientific = FALSE),
               change = as.numeric(change),
               threads = if (is.null(threads)) 0L else as.integer(threads),
               progress = interactive())
  r <- .Call(tfactor_validate_cpp, opts)
  if (!is.null(r$error)) fail(r$error)
  v <- utils::read.csv(file.path(out, "validation.csv"), stringsAsFactors = FALSE,
                       encoding = "UTF-8")
  attr(v, "verdict") <- r$verdict
  attr(v, "replicates") <- utils::read.csv(file.path(out, "validation_replicates.csv"))
  class(v) <- c("tfactor_validation", "data.frame")
  v
}

# What tf_validate needs of a results folder, kept with the result as the files were written:
# the codes of the names, the coded records and the weights.
layout_files <- c("native/codes.csv", "native/occurrences.txt", "weights.csv")

layout_of <- function(dir) {
  l <- lapply(layout_files, function(f) {
    p <- file.path(dir, f)
    readBin(p, "raw", file.size(p))
  })
  names(l) <- layout_files
  l
}

# The layout back in a folder, with a run.json of the periods (those of the coded records,
# in code order) and the settings.
write_layout <- function(res, dir) {
  dir.create(file.path(dir, "native"), recursive = TRUE)
  for (f in layout_files) writeBin(res$layout[[f]], file.path(dir, f))
  codes <- utils::read.csv(file.path(dir, "native/codes.csv"), colClasses = "character",
                           encoding = "UTF-8", na.strings = character(0))
  occ <- utils::read.table(file.path(dir, "native/occurrences.txt"), colClasses = "character")
  per <- codes[codes$kind == "period" & codes$code %in% occ[[3]], "name"]
  q <- function(s) paste0('"', gsub('(["\\\\])', "\\\\\\1", enc2utf8(s)), '"')
  json <- sprintf('{"settings": {"phi": %s, "benchmark": %s, "min_records": %d}, "periods": [%s]}',
                  format(res$settings$phi), format(res$settings$benchmark),
                  if (is.null(res$settings$min_records)) 5L else as.integer(res$settings$min_records),
                  paste(q(per), collapse = ", "))
  writeLines(json, file.path(dir, "run.json"), useBytes = TRUE)
}

print.tfactor_validation <- function(x, ...) {
  d <- x
  class(d) <- "data.frame"
  attr(d, "verdict") <- NULL
  attr(d, "replicates") <- NULL
  print(d, digits = 3, row.names = FALSE, ...)
  cat(attr(x, "verdict"), "\n", sep = "")
  invisible(x)
}
