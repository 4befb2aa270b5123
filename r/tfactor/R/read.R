# tf_read(): a results folder of `tfactor run` or of tf_run(out =) back into a tfactor_run,
# its tables read as tf_run reads them, its settings and numbers from run.json as the
# engine reports them.

tf_read <- function(dir, like = NULL) {
  check_string(dir, "dir")
  if (!dir.exists(dir)) fail("`dir`: no such folder: ", dir)
  meta_file <- file.path(dir, "run.json")
  if (!file.exists(meta_file) || !file.exists(file.path(dir, "trend.csv")))
    fail("`dir` is not a results folder of tfactor run (it needs run.json and trend.csv): ", dir)
  r <- .Call(tfactor_read_cpp, enc2utf8(normalizePath(meta_file)))
  if (!is.null(r$kind)) fail("`dir`: ", r$message, ": ", dir)
  se <- r$settings
  cols <- se$columns
  tmpl <- NULL
  if (!is.null(like)) {
    if (!is.data.frame(like)) fail("`like` must be a data frame (the occurrences of the run)")
    tmpl <- list()
    for (role in c("sample", "species", "period")) {
      if (!cols[[role]] %in% names(like))
        fail("`like` has no column \"", cols[[role]], "\" (the run's ", role, " column)")
      tmpl[[role]] <- like[[cols[[role]]]]
    }
  }
  res <- results(dir, tmpl, tibble_wanted(like))
  if (all(file.exists(file.path(dir, layout_files)))) res$layout <- layout_of(dir)
  # An input given as data has no size in run.json; exclude = as a vector is named so.
  input_of <- function(i) if (!is.list(i)) NULL else if (is.na(i$bytes)) {
    if (identical(i$name, "exclude")) "character vector" else "data frame"
  } else i$name
  res$settings <- list(
    phi = se$phi, benchmark = se$benchmark, nearest = se$nearest,
    neighbours = se$neighbours, nearest_used = r$outcome$nearest,
    neighbours_used = r$outcome$neighbours,
    threads = if (se$threads > 0) se$threads,
    min_records = if (!is.null(se$min_records)) as.integer(se$min_records),
    frequencies = r$outcome$frequencies, columns = cols,
    inputs = lapply(r$inputs[c("occurrences", "locations", "training", "weights", "exclude")],
                    input_of),
    out = dir)
  res$numbers <- numbers_of(r$outcome)
  res$log <- character(0)
  class(res) <- "tfactor_run"
  res
}
