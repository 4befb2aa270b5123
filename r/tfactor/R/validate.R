# tf_validate: how far the trend calls of a run can be trusted, from replicate data sets
# simulated on the run's own layout (the engine of `tfactor validate`).

tf_validate <- function(res, replicates = 20, seed = 1, change = 0.1, threads = NULL) {
  if (!inherits(res, "tfactor_run")) fail("`res` must be the result of tf_run()")
  dir <- res$dir
  if (is.null(dir) || !dir.exists(dir))
    fail("the results folder of this run is gone; run tf_run() again in this session ",
         "(or with `out`) and validate its result")
  check_count(replicates, "replicates")
  check_number(change, "change", 0, 1)
  if (!is.numeric(seed) || length(seed) != 1 || !is.finite(seed) || seed < 0 ||
      seed != round(seed) || seed > 2^53)
    fail("`seed` must be a whole number from 0 to 2^53")
  out <- tempfile("tfactor-validate")
  on.exit(unlink(out, recursive = TRUE), add = TRUE)
  opts <- list(results = enc2utf8(path.expand(dir)), out = enc2utf8(out),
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

print.tfactor_validation <- function(x, ...) {
  d <- x
  class(d) <- "data.frame"
  attr(d, "verdict") <- NULL
  attr(d, "replicates") <- NULL
  print(d, digits = 3, row.names = FALSE, ...)
  cat(attr(x, "verdict"), "\n", sep = "")
  invisible(x)
}
