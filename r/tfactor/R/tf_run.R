# tf_run(): the arguments checked in R, the data frames handed to the engine as columns of
# text, the engine run in-process into a results folder, its CSV files read back with the
# column classes of the inputs.

# The defaults of phi to y come from the engine's table of settings at load (settings.R).
tf_run <- function(occurrences, locations = NULL, training = NULL, weights = NULL,
                   exclude = NULL, phi, benchmark, nearest, neighbours,
                   sample, species, period, x, y,
                   threads = NULL, frequencies = FALSE, out = NULL,
                   progress = getOption("tfactor.progress", interactive()),
                   period_order = NULL, cols = NULL, min_records) {
  if (missing(occurrences))
    fail("`occurrences` is missing: give a data frame or the path of a CSV file")
  for (a in c("sample", "species", "period", "x", "y")) check_string(get(a), a)
  check_number(phi, "phi", .settings$phi$lo, .settings$phi$hi)
  check_number(benchmark, "benchmark", .settings$benchmark$lo, .settings$benchmark$hi)
  check_count(nearest, "nearest")
  check_count(neighbours, "neighbours")
  check_count(min_records, "min_records")
  if (!is.null(threads)) check_count(threads, "threads")
  if (!is.logical(frequencies) || length(frequencies) != 1 || is.na(frequencies))
    fail("`frequencies` must be TRUE or FALSE")
  if (!is.logical(progress) || length(progress) != 1 || is.na(progress))
    fail("`progress` must be TRUE or FALSE")
  if (!is.null(out)) {
    check_string(out, "out")
    if (file.exists(out) && (!dir.exists(out) || length(list.files(out, all.files = TRUE, no.. = TRUE))))
      fail("`out` exists and is not an empty folder: ", out)
  }
  if (!is.null(exclude)) {
    if (is.factor(exclude)) exclude <- as.character(exclude)
    if (!is.character(exclude)) fail("`exclude` must be a character vector of species names")
    bad <- which(is.na(exclude))
    if (length(bad)) fail("`exclude` is NA at ", rows(bad))
    exclude <- enc2utf8(exclude)
  }
  if (is.null(locations) && is.null(weights))
    fail("`locations` is needed unless `weights` is given")
  if (!is.null(period_order)) {
    if (is.factor(period_order)) period_order <- as.character(period_order)
    if (!is.character(period_order) || !length(period_order) || anyNA(period_order))
      fail("`period_order` must be a character vector of period labels")
  }
  # Columns of one input: cols = list(occurrences = c(sample = "site"), ...).
  if (!is.null(cols)) {
    ok <- is.list(cols) && all(names(cols) %in% c("occurrences", "locations", "training")) &&
      all(vapply(cols, function(v) is.character(v) && !is.null(names(v)) && !anyNA(v), TRUE))
    if (!ok) fail("`cols` must be a list of named character vectors for occurrences, ",
                  "locations or training, as list(occurrences = c(sample = \"site\"))")
  }

  defaults <- list(sample = sample, species = species, period = period, x = x, y = y)
  own <- function(role) {
    v <- defaults
    for (r in names(cols[[role]])) {
      if (!r %in% names(v)) fail("`cols$", role, "` names no column role \"", r, "\"")
      v[[r]] <- cols[[role]][[r]]
    }
    v
  }
  occ <- input(occurrences, "occurrences",
               list(sample = "name", species = "name", period = "name"), own("occurrences"),
               defaults)
  loc <- if (!is.null(locations))
    input(locations, "locations", list(sample = "name", x = "coord", y = "coord"),
          own("locations"), defaults)
  trn <- if (!is.null(training))
    input(training, "training", list(sample = "name", species = "name"), own("training"),
          defaults)
  percols <- cols
  cols <- defaults
  # A factor's levels are the periods' order, unless one is given.
  if (is.null(period_order) && is.factor(occ$template$period))
    period_order <- levels(occ$template$period)
  # The own columns of an input given as a file, as ROLE=COLUMN items.
  cols_text <- function(role, i) {
    v <- percols[[role]]
    if (is.null(v) || is.null(i) || is.null(i$file)) "" else
      enc2utf8(paste0(names(v), "=", v, collapse = ","))
  }
  wts <- if (!is.null(weights))
    input(weights, "weights", list(sample = "name", neighbour = "name", weight = "weight"),
          list(sample = "sample", neighbour = "neighbour", weight = "weight"))

  dir <- if (is.null(out)) tempfile("tfactor") else out
  if (is.null(out)) on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  opts <- list(
    occurrences = occ$path, locations = path_of(loc), training = path_of(trn),
    weights = path_of(wts), out = enc2utf8(path.expand(dir)),
    phi = num_text(phi), benchmark = num_text(benchmark),
    nearest = as.integer(nearest), neighbours = as.integer(neighbours),
    threads = if (is.null(threads)) 0L else as.integer(threads),
    frequencies = as.integer(frequencies), min_records = as.integer(min_records),
    sample = enc2utf8(sample), species = enc2utf8(species), period = enc2utf8(period),
    x = enc2utf8(x), y = enc2utf8(y),
    occurrences_cols = cols_text("occurrences", occ), locations_cols = cols_text("locations", loc),
    training_cols = cols_text("training", trn),
    period_order = "", encoding = "utf-8",
    period_labels = if (is.null(period_order)) character(0) else enc2utf8(trim(period_order)),
    call = enc2utf8(call_text(match.call())),
    progress = progress)
  frames <- list(occurrences = occ$frame, locations = loc$frame, training = trn$frame,
                 weights = wts$frame, exclude = exclude)
  r <- .Call(tfactor_run_cpp, opts, frames)
  if (!is.null(r$error)) fail(error_text(r$error, frames))

  res <- results(dir, occ$template, tibble_wanted(occurrences))
  res$settings <- list(
    phi = phi, benchmark = benchmark, nearest = as.integer(nearest),
    neighbours = as.integer(neighbours), nearest_used = r$outcome$nearest,
    neighbours_used = r$outcome$neighbours,
    threads = if (is.null(threads)) NULL else as.integer(threads),
    min_records = as.integer(min_records),
    frequencies = r$outcome$frequencies, columns = cols,
    inputs = list(occurrences = source_of(occ), locations = source_of(loc),
                  training = source_of(trn), weights = source_of(wts),
                  exclude = if (is.null(exclude)) NULL else "character vector"),
    out = out)
  res$numbers <- numbers_of(r$outcome)
  # The last line names the results folder, which is gone when out = NULL.
  res$log <- if (is.null(out)) grep("^Results in ", r$log, value = TRUE, invert = TRUE) else r$log
  res$layout <- layout_of(dir)
  class(res) <- "tfactor_run"
  dropped_warnings(res$numbers)
  res
}

# --- Arguments -------------------------------------------------------------------------

fail <- function(...) stop(paste0(...), call. = FALSE)

rows <- function(i) {
  s <- if (length(i) == 1) "row " else "rows "
  paste0(s, paste(utils::head(i, 5), collapse = ", "), if (length(i) > 5) ", ...")
}

check_string <- function(v, arg) {
  if (!is.character(v) || length(v) != 1 || is.na(v) || !nzchar(v))
    fail("`", arg, "` must be a single non-empty string")
}

check_number <- function(v, arg, lo, hi) {
  if (!is.numeric(v) || length(v) != 1 || is.na(v) || v < lo || v > hi)
    fail("`", arg, "` must be a number from ", lo, " to ", hi)
}

check_count <- function(v, arg) {
  if (!is.numeric(v) || length(v) != 1 || is.na(v) || v < 1 || v != round(v) ||
      v > .Machine$integer.max)
    fail("`", arg, "` must be a whole number of 1 or more")
}

# Names, periods and weights as the engine reads them from a file: whole numbers without
# an exponent or decimals, other numbers with 15 significant digits.
num_text <- function(v) {
  s <- as.character(v)
  whole <- is.finite(v) & v == round(v) & abs(v) < 1e15
  s[whole] <- sprintf("%.0f", v[whole] + 0)
  sci <- !whole & grepl("e", s, fixed = TRUE)
  s[sci] <- sub("0+$", "", sprintf("%.12f", v[sci]))
  s
}

as_text <- function(v) {
  s <- if (is.double(v) && !is.object(v)) num_text(v) else as.character(v)
  enc2utf8(s)
}

trim <- function(s) trimws(s, whitespace = "[ \t]")

# One input: a data frame checked column by column, or the path of a file. `kinds` names
# the columns the engine reads (name, coord or weight), `cols` the column each stands for.
input <- function(v, arg, kinds, cols, named = cols) {
  if (is.character(v) && length(v) == 1 && !is.na(v)) {
    if (!file.exists(v)) fail("`", arg, "`: no such file: ", v)
    if (dir.exists(v)) fail("`", arg, "`: a folder, not a file: ", v)
    return(list(path = enc2utf8(normalizePath(v)), frame = NULL, template = NULL, file = v))
  }
  if (!is.data.frame(v)) fail("`", arg, "` must be a data frame or the path of a CSV file")
  have <- names(v)
  cells <- list()
  template <- list()
  for (role in names(kinds)) {
    col <- cols[[role]]
    if (!col %in% have)
      fail("`", arg, "` has no column \"", col, "\"",
           if (col != role) paste0(" (named by `", role, "`)"),
           "; its columns: ", paste(have, collapse = ", "))
    val <- v[[col]]
    where <- paste0("`", arg, "`, column \"", col, "\"")
    kind <- kinds[[role]]
    ok <- switch(kind,
      name = is.character(val) || is.factor(val) || is.numeric(val) || inherits(val, "Date") ||
        inherits(val, "POSIXt"),
      coord = is.numeric(val),
      weight = is.numeric(val) || is.character(val))
    if (!ok || !is.atomic(val))
      fail(where, " must be ", switch(kind, name = "character, factor or numbers",
                                      coord = "numeric", weight = "numeric"),
           ", not ", class(val)[1])
    bad <- which(is.na(val))
    if (length(bad)) fail(where, ": NA in ", rows(bad))
    if (kind == "coord") {
      bad <- which(!is.finite(val))
      if (length(bad)) fail(where, ": not a finite number in ", rows(bad))
    }
    # Times are periods by their day, so that they are ordered in time.
    text <- if (inherits(val, "POSIXt")) format(val, "%Y-%m-%d") else as_text(val)
    if (kind == "name") {
      bad <- which(!nzchar(trim(text)))
      if (length(bad)) fail(where, ": empty name in ", rows(bad))
    }
    cells[[role]] <- text
    template[[role]] <- val
  }
  list(path = "", frame = list(name = arg, columns = unname(unlist(named[names(kinds)])),
                               cells = unname(cells)),
       template = template, file = NULL)
}

# The call for run.json: each argument as written, data given by value shown as <data>.
call_text <- function(mc) {
  a <- as.list(mc)[-1]
  c("tf_run", vapply(seq_along(a), function(k) {
    v <- a[[k]]
    shown <- if (is.symbol(v) || is.call(v) || (is.atomic(v) && length(v) <= 5))
      paste(deparse(v, width.cutoff = 200L, nlines = 1L), collapse = "") else "<data>"
    if (nzchar(names(a)[k])) paste0(names(a)[k], " = ", shown) else shown
  }, ""))
}

path_of <- function(i) if (is.null(i)) "" else i$path
source_of <- function(i) if (is.null(i)) NULL else if (is.null(i$file)) "data frame" else i$file

error_text <- function(e, frames) {
  if (!nzchar(e$file)) return(e$message)
  if (e$file %in% names(frames) && !is.null(frames[[e$file]])) {
    # A frame's lines are its rows.
    m <- gsub(" on line ([0-9]+)", " in row \\1", e$message)
    return(paste0("`", e$file, "`", if (e$line > 0) paste0(", row ", e$line), ": ", m))
  }
  paste0(e$file, if (e$line > 0) paste0(":", e$line), ": ", e$message)
}

dropped_warnings <- function(n) {
  cl <- n$cleaning
  count <- function(k, one, many) paste(format(k), if (k == 1) one else many)
  # The first names kept (at most 5); more = further names were not kept.
  names_of <- function(f, more = f$count > length(f$first)) if (length(f$first))
    paste0(" (", paste(f$first, collapse = ", "), if (more) ", ...", ")")
  if (cl$records_without_location > 0)
    warning(count(cl$records_without_location, "record", "records"), " of ",
            count(cl$samples_without_location$count, "sample", "samples"),
            " without a location dropped", names_of(cl$samples_without_location),
            call. = FALSE)
  if (cl$training_without_location > 0)
    warning(count(cl$training_without_location, "training record", "training records"),
            " of samples without a location dropped", call. = FALSE)
  if (cl$records_without_weights$count > 0)
    warning(count(cl$records_without_weights$count, "record", "records"),
            " of samples that the weights do not know dropped",
            names_of(cl$records_without_weights, length(cl$records_without_weights$first) >= 5),
            call. = FALSE)
  if (cl$unknown_exclusions$count > 0)
    warning("`exclude` names species that are not in the records",
            names_of(cl$unknown_exclusions), call. = FALSE)
  if (isTRUE(n$phi$warning))
    warning(sprintf(paste("the 98.5 percentile of input phi (%.2f) is above the target phi",
                          "(%.2f): the target value of phi may be too small"),
                    n$phi$percentile, n$phi$target), call. = FALSE)
}

# --- Results ---------------------------------------------------------------------------

# The numbers of a run from the engine's outcome.
numbers_of <- function(oc) {
  c(oc$numbers, list(cleaning = oc$cleaning, phi = oc$phi, seconds = oc$seconds,
                     stages = oc$stages, summary = oc$summary))
}

read_table <- function(dir, file, classes) {
  p <- file.path(dir, file)
  if (!file.exists(p)) return(NULL)
  utils::read.csv(p, colClasses = classes, na.strings = character(0), encoding = "UTF-8",
                  check.names = FALSE, stringsAsFactors = FALSE, comment.char = "")
}

# Names as the inputs had them: factors keep their levels; integer, numeric and Date
# columns come back as such (each label mapped to the input value that reads as it, labels
# that no input value gives converted from text); character stays character.
restore_names <- function(s, tmpl) {
  if (is.null(tmpl) || is.character(tmpl)) return(s)
  if (is.factor(tmpl)) {
    lv <- levels(tmpl)
    v <- lv[match(s, trim(lv))]
    extra <- is.na(v)
    if (any(extra)) {
      lv <- c(lv, sort(unique(s[extra])))
      v[extra] <- s[extra]
    }
    return(factor(v, levels = lv))
  }
  u <- unique(tmpl)
  v <- u[match(s, trim(as_text(u)))]
  extra <- is.na(v)
  if (any(extra)) {
    conv <- if (inherits(tmpl, "Date")) as.Date(s[extra], optional = TRUE)
            else suppressWarnings(switch(typeof(tmpl), integer = as.integer(s[extra]),
                                         double = as.numeric(s[extra]), rep(NA, sum(extra))))
    if (anyNA(conv)) return(s)  # a label of another kind: the column stays text
    v[extra] <- conv
  }
  v
}

# Periods in the input's type: each label mapped back to the first input value that reads
# as it. Periods read from a file are converted as read.csv converts a column.
restore_periods <- function(s, tmpl) {
  if (is.null(tmpl)) return(utils::type.convert(s, as.is = TRUE))
  u <- unique(tmpl)
  key <- if (inherits(u, "POSIXt")) format(u, "%Y-%m-%d") else trim(as_text(u))
  u[match(s, key)]
}

# Rows in the order of their name columns where those came back as numbers or dates (the
# engine orders names as text: 10 before 9); the engine's order within equal names stays.
by_names <- function(d, keys) {
  if (is.null(d)) return(d)
  keys <- keys[vapply(keys, function(k) is.numeric(d[[k]]) || inherits(d[[k]], "Date"), NA)]
  if (!length(keys)) return(d)
  d <- d[do.call(order, c(unname(as.list(d[keys])), list(seq_len(nrow(d))))), , drop = FALSE]
  rownames(d) <- NULL
  d
}

# A tibble in, tibbles out (when the tibble package is there).
tibble_wanted <- function(v) inherits(v, "tbl_df") && requireNamespace("tibble", quietly = TRUE)

# The tables of a results folder, with the names and periods in the classes of the input
# columns in `tmpl` (a list of sample, species and period, or NULL for text).
results <- function(dir, tmpl, tibbles = FALSE) {
  num <- "numeric"
  int <- "integer"
  chr <- "character"
  res <- list(
    trend = read_table(dir, "trend.csv", c(chr, chr, num, num, int, num, num, int, int, chr)),
    samples = read_table(dir, "samples.csv", c(chr, int, num, num, num, num, num, num, int)),
    effort = read_table(dir, "effort.csv", c(chr, chr, num)),
    longterm = read_table(dir, "longterm.csv", c(chr, int, rep(num, 8), chr, int, int)),
    periods = read_table(dir, "periods.csv", c(chr, int, int, num, num, num)),
    weights = read_table(dir, "weights.csv", c(chr, chr, num)),
    frequencies = read_table(dir, "frequencies.csv", c(chr, chr, int, num, num, num, int, num)),
    locations = read_table(dir, "locations.csv", c(chr, num, num)))
  res$longterm$trend[!nzchar(res$longterm$trend)] <- NA_character_
  res$trend$flag[!nzchar(res$trend$flag)] <- NA_character_
  sp <- tmpl$species
  sa <- tmpl$sample
  res$trend$species <- restore_names(res$trend$species, sp)
  res$trend$period <- restore_periods(res$trend$period, tmpl$period)
  res$longterm$species <- restore_names(res$longterm$species, sp)
  res$samples$sample <- restore_names(res$samples$sample, sa)
  res$effort$sample <- restore_names(res$effort$sample, sa)
  res$effort$period <- restore_periods(res$effort$period, tmpl$period)
  res$periods$period <- restore_periods(res$periods$period, tmpl$period)
  res$weights$sample <- restore_names(res$weights$sample, sa)
  res$weights$neighbour <- restore_names(res$weights$neighbour, sa)
  if (!is.null(res$frequencies)) {
    res$frequencies$sample <- restore_names(res$frequencies$sample, sa)
    res$frequencies$species <- restore_names(res$frequencies$species, sp)
  }
  if (!is.null(res$locations)) res$locations$sample <- restore_names(res$locations$sample, sa)
  keys <- list(trend = "species", samples = "sample", effort = "sample",
               longterm = "species", weights = "sample",
               frequencies = "sample", locations = "sample")
  for (t in names(keys)) res[t] <- list(by_names(res[[t]], keys[[t]]))
  if (tibbles) for (t in names(keys)) if (!is.null(res[[t]])) res[[t]] <- tibble::as_tibble(res[[t]])
  res
}
