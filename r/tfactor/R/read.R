# tf_read(): a results folder of `tfactor run` or of tf_run(out =) back into a tfactor_run,
# its tables read as tf_run reads them and its settings and numbers taken from run.json.

tf_read <- function(dir, like = NULL) {
  check_string(dir, "dir")
  if (!dir.exists(dir)) fail("`dir`: no such folder: ", dir)
  meta_file <- file.path(dir, "run.json")
  if (!file.exists(meta_file) || !file.exists(file.path(dir, "trend.csv")))
    fail("`dir` is not a results folder of tfactor run (it needs run.json and trend.csv): ", dir)
  meta <- .Call(tfactor_json_cpp, enc2utf8(normalizePath(meta_file)))
  if (!identical(meta$command, "run"))
    fail("`dir`: run.json is not that of tfactor run: ", dir)
  se <- meta$settings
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
  input_of <- function(i) if (is.null(i)) NULL else if (is.null(i$bytes)) {
    if (identical(i$name, "exclude")) "character vector" else "data frame"
  } else i$name
  res$settings <- list(
    phi = se$phi, benchmark = se$benchmark, nearest = as.integer(se$nearest),
    neighbours = as.integer(se$neighbours), nearest_used = as.integer(se$nearest_used),
    neighbours_used = as.integer(se$neighbours_used),
    threads = if (se$threads > 0) as.integer(se$threads),
    frequencies = se$frequencies, columns = cols,
    inputs = lapply(meta$inputs[c("occurrences", "locations", "training", "weights",
                                  "exclude")], input_of),
    out = dir)
  res$numbers <- numbers_of(meta)
  res$log <- character(0)
  class(res) <- "tfactor_run"
  res
}

# The numbers of run.json in the shape tf_run gives them: counts of records as doubles,
# the 32-bit phi values as the engine holds them.
numbers_of <- function(meta) {
  n <- meta$numbers
  few <- function(f) list(count = as.numeric(f$count), first = as.character(unlist(f$first)))
  cl <- lapply(meta$cleaning, function(v) if (is.list(v)) few(v) else as.numeric(v))
  pct <- meta$phi$percentile
  st <- meta$stages
  list(samples = as.integer(n$samples), species = as.integer(n$species),
       periods = as.integer(n$periods), records = as.integer(n$observations),
       weights = as.integer(n$weights), exclusions = as.integer(n$exclusions),
       cleaning = cl,
       phi = list(percentile = if (is.null(pct)) NA_real_ else as_float(pct),
                  target = as_float(meta$phi$target), warning = isTRUE(meta$phi$warning)),
       seconds = meta$seconds,
       stages = stats::setNames(vapply(st, function(s) as.numeric(s$seconds), 0),
                                vapply(st, function(s) s$name, "")))
}

# A number rounded to the nearest 32-bit float.
as_float <- function(v) readBin(writeBin(as.numeric(v), raw(), size = 4), "double", n = length(v), size = 4)
