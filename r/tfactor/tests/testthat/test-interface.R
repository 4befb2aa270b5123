# Types in and out, file inputs, the results folder, warnings, independence of runs.
test_that("names come back as character, or as factors with the input's levels", {
  occ <- grid_occurrences()
  lv <- c(rev(grid_species[-1]), "Zzz unused", grid_species[1])
  occ$species <- factor(occ$species, levels = lv)
  occ$sample <- factor(occ$sample)
  res <- grid_run(occ)
  expect_identical(levels(res$trend$species), lv)
  expect_identical(levels(res$longterm$species), lv)
  expect_identical(levels(res$frequencies$species), lv)
  for (t in list(res$samples$sample, res$effort$sample, res$weights$sample,
                 res$weights$neighbour, res$locations$sample))
    expect_identical(levels(t), levels(occ$sample))
  plain <- grid_run()
  expect_type(plain$trend$species, "character")
  expect_type(plain$samples$sample, "character")
  # Same numbers either way.
  expect_identical(as.character(res$trend$species), plain$trend$species)
  expect_identical(res$trend$tfactor, plain$trend$tfactor)
  num <- grid_occurrences()
  # (of one width, so that they sort as the plot names do)
  num$sample <- 100L + as.integer(sub("plot ", "", num$sample))
  loc <- grid_locations()
  loc$sample <- 101:116
  r <- grid_run(num, loc)
  expect_identical(r$samples$sample, 101:116)
  expect_identical(r$trend$tfactor, plain$trend$tfactor)
})

test_that("integer, numeric and Date names come back so, in their order; a tibble gives tibbles", {
  plain <- grid_run()
  num <- grid_occurrences()
  # 1 to 16: as text the engine orders them 1, 10, 11, ..., 2, ...
  id <- as.integer(sub("plot ", "", num$sample))
  loc <- grid_locations()
  cases <- list(integer = list(id, 1:16), double = list(id + 0.5, 1:16 + 0.5),
                Date = list(as.Date("2000-01-01") + id, as.Date("2000-01-01") + 1:16))
  for (k in names(cases)) {
    num$sample <- cases[[k]][[1]]
    loc$sample <- cases[[k]][[2]]
    r <- grid_run(num, loc)
    expect_identical(r$samples$sample, cases[[k]][[2]], info = k)
    expect_identical(r$locations$sample, cases[[k]][[2]], info = k)
    expect_identical(unique(r$effort$sample), cases[[k]][[2]], info = k)
    expect_identical(unique(r$frequencies$sample), cases[[k]][[2]], info = k)
    expect_identical(class(r$weights$neighbour), class(cases[[k]][[2]]), info = k)
    # The numbers of the same names given as text, each sample's rows at its new place.
    num$sample <- as.character(num$sample)
    loc$sample <- as.character(loc$sample)
    txt <- grid_run(num, loc)
    o <- match(as.character(cases[[k]][[2]]), txt$samples$sample)
    expect_identical(r$samples$phi_in, txt$samples$phi_in[o], info = k)
    expect_identical(r$trend, txt$trend, info = k)
  }
  # Integer species too.
  sp <- grid_occurrences()
  sp$species <- match(sp$species, grid_species)
  r <- grid_run(sp)
  expect_identical(unique(r$trend$species), 1:12)
  expect_identical(r$longterm$species, 1:12)
  skip_if_not_installed("tibble")
  tb <- grid_run(tibble::as_tibble(grid_occurrences()))
  for (t in c("trend", "samples", "effort", "longterm", "weights", "frequencies", "locations")) {
    expect_s3_class(tb[[t]], "tbl_df")
    expect_identical(as.data.frame(tb[[t]]), plain[[t]], info = t)
  }
  expect_false(inherits(plain$trend, "tbl_df"))
})

test_that("defaults: no frequency table, progress from the option; the log names no removed folder", {
  res <- tf_run(grid_occurrences(), grid_locations(), nearest = 16, neighbours = 16, threads = 1)
  expect_null(res$frequencies)
  # Left out on request: the summary does not put it down to the number of samples.
  expect_false(any(grepl("Frequencies not written", c(res$numbers$summary, res$log))))
  expect_false(any(grepl("Results in", res$log)))
  expect_identical(formals(tf_run)$progress, quote(getOption("tfactor.progress", interactive())))
  out <- tempfile("out")
  on.exit(unlink(out, recursive = TRUE))
  kept <- grid_run(out = out)
  expect_match(kept$log[length(kept$log)], paste0("Results in ", out, " "), fixed = TRUE)
  # The bar goes to the console's error stream; progress = FALSE keeps the run silent.
  withr_bar <- function(p) {
    old <- options(tfactor.progress = p)
    on.exit(options(old))
    capture.output(invisible(grid_run()), type = "message")
  }
  expect_identical(withr_bar(FALSE), character(0))
  expect_match(paste(withr_bar(TRUE), collapse = ""), "trend")
})

test_that("names of any characters come back as they were, blanks at their ends removed", {
  occ <- grid_occurrences()
  loc <- grid_locations()
  odd <- c("Viola \u00d7 wittrockiana", "Carex \"pendula\", sensu lato", "Rubus\nfruticosus")
  occ$species[occ$species == "Hedera helix"] <- odd[1]
  occ$species[occ$species == "Carex pendula"] <- odd[2]
  occ$species[occ$species == "Rubus fruticosus"] <- odd[3]
  occ$sample <- paste0("  ", sub("plot", "pl\u00f6t", occ$sample), " ")
  loc$sample <- sub("plot", "pl\u00f6t", loc$sample)
  r <- grid_run(occ, loc)
  expect_true(all(odd %in% r$trend$species))
  expect_identical(r$samples$sample, loc$sample)
  expect_identical(r$numbers$records, 179L)
})

test_that("periods keep the input's type and order", {
  base <- grid_run()
  years <- 1996:1999
  expect_type(base$trend$period, "integer")
  expect_identical(unique(base$trend$period), years)
  as_period <- function(f) {
    occ <- grid_occurrences()
    occ$period <- f(occ$period)
    grid_run(occ)
  }
  # What each year becomes, and the periods in the order the engine takes them.
  cases <- list(
    list(as.numeric, as.numeric(years)),
    list(as.character, as.character(years)),
    # A factor's periods are in the order of its levels.
    list(function(p) factor(p, levels = c(1999, 1996:1998, 2000)),
         factor(c(1999, 1996:1998), levels = c(1999, 1996:1998, 2000))),
    list(function(p) as.Date(paste0(p, "-06-01")), as.Date(paste0(years, "-06-01"))),
    # Whole numbers are ordered as numbers, 9 before 10, in a text column too.
    list(function(p) p - 1987L, 9:12),
    list(function(p) as.character(p - 1987L), as.character(9:12)),
    list(function(p) paste0("p", p - 1987L), c("p10", "p11", "p12", "p9")))
  for (k in seq_along(cases)) {
    r <- as_period(cases[[k]][[1]])
    want <- cases[[k]][[2]]
    expect_identical(unique(r$trend$period), want, info = k)
    expect_identical(unique(r$effort$period), want, info = k)
    # The same factor for the same year, wherever its label sorts.
    year <- years[match(as.character(r$trend$period), as.character(cases[[k]][[1]](years)))]
    expect_identical(r$trend$tfactor[order(r$trend$species, year)], base$trend$tfactor, info = k)
  }
})

test_that("Date and POSIXct periods give the slope per year; period_order and cols are used", {
  base <- grid_run()
  occ <- grid_occurrences()
  for (f in list(function(p) as.Date(paste0(p, "-01-01")),
                 function(p) as.POSIXct(paste0(p, "-01-01 12:00"), tz = "UTC"))) {
    o <- occ
    o$period <- f(occ$period)
    r <- grid_run(o)
    expect_identical(r$longterm$slope, base$longterm$slope)
    expect_identical(class(r$trend$period), class(o$period))
  }
  # Text periods in the order given; columns of one input by cols.
  o <- occ
  o$period <- c("early", "mid", "late", "latest")[occ$period - 1995L]
  names(o)[1] <- "site"
  r <- grid_run(o, period_order = c("early", "mid", "late", "latest"),
                cols = list(occurrences = c(sample = "site")))
  expect_identical(unique(r$trend$period), c("early", "mid", "late", "latest"))
  expect_identical(r$trend$tfactor, base$trend$tfactor)
})

test_that("file paths give the same tables as data frames", {
  d <- tempfile("inputs")
  dir.create(d)
  on.exit(unlink(d, recursive = TRUE))
  occ <- grid_occurrences()
  # Names that CSV must quote.
  occ$sample <- sub(" ", ", \"", occ$sample)
  loc <- grid_locations()
  loc$sample <- sub(" ", ", \"", loc$sample)
  utils::write.csv(occ, file.path(d, "occ.csv"), row.names = FALSE)
  utils::write.table(loc, file.path(d, "loc.tsv"), sep = "\t", row.names = FALSE,
                     qmethod = "double")
  utils::write.csv(occ[occ$period == 1996L, 1:2], file.path(d, "train.csv"), row.names = FALSE)
  framed <- grid_run(occ, loc, training = occ[occ$period == 1996L, 1:2])
  filed <- grid_run(file.path(d, "occ.csv"), file.path(d, "loc.tsv"),
                    training = file.path(d, "train.csv"))
  for (t in c("trend", "samples", "effort", "longterm", "weights", "frequencies", "locations"))
    expect_identical(filed[[t]], framed[[t]], info = t)
  expect_identical(filed$settings$inputs$occurrences, file.path(d, "occ.csv"))
  # The weights of a run, as a data frame or as its weights.csv, give the same factors.
  out <- tempfile("out")
  first <- grid_run(out = out)
  again <- tf_run(grid_occurrences(), weights = first$weights, threads = 1, min_records = 4)
  fromfile <- tf_run(grid_occurrences(), weights = file.path(out, "weights.csv"), threads = 1,
                     min_records = 4)
  expect_identical(again$trend, first$trend)
  expect_identical(fromfile$trend, first$trend)
  expect_null(again$locations)
  unlink(out, recursive = TRUE)
})

test_that("out = writes the command's results folder; without it nothing is left", {
  out <- tempfile("out")
  dir.create(out)  # an empty folder is taken
  on.exit(unlink(out, recursive = TRUE))
  res <- grid_run(out = out)
  files <- c("trend.csv", "samples.csv", "effort.csv", "longterm.csv", "weights.csv",
             "frequencies.csv", "locations.csv", "run.json", "report.html",
             "native/trends.txt", "native/codes.csv", "native/weights.txt")
  expect_true(all(file.exists(file.path(out, files))))
  back <- utils::read.csv(file.path(out, "trend.csv"), stringsAsFactors = FALSE)
  expect_identical(back$tfactor, res$trend$tfactor)
  expect_identical(res$settings$out, out)
  expect_error(grid_run(out = out), "`out` exists and is not an empty folder")

  before <- list.files(tempdir(), all.files = TRUE)
  grid_run(frequencies = FALSE)
  expect_identical(list.files(tempdir(), all.files = TRUE), before)
})

test_that("runs are silent, keep the engine's lines in log and are independent", {
  expect_silent(a <- grid_run())
  expect_match(a$log[1], "^read +179 records \\(0 repeated\\), 12 species, 4 periods; 16 samples")
  expect_true(any(grepl("^Actual numbers: 16 samples, 12 species, 4 periods", a$log)))
  expect_identical(a$numbers$samples, 16L)
  expect_identical(a$numbers$phi$target, 0.74, tolerance = 1e-6)
  other <- grid_run(phi = 0.9, benchmark = 0.4, frequencies = FALSE)
  expect_null(other$frequencies)
  expect_false(identical(other$trend$tfactor, a$trend$tfactor))
  b <- grid_run()
  expect_identical(untimed(b), untimed(a))
})

test_that("repeated records count once; dropped records and a low target phi warn", {
  occ <- grid_occurrences()
  twice <- grid_run(rbind(occ, occ[1:7, ]))
  expect_identical(twice$trend, grid_run()$trend)
  expect_identical(twice$numbers$cleaning$repeated_records, 7)
  # plot 16 has no location: its 11 records are dropped, with a warning naming it.
  expect_warning(r <- grid_run(loc = grid_locations()[1:15, ]),
                 "^11 records of 1 sample without a location dropped \\(plot 16\\)$")
  expect_identical(r$numbers$samples, 15L)
  train <- rbind(occ[, 1:2], data.frame(sample = "plot 99", species = "Hedera helix"))
  expect_warning(grid_run(training = train),
                 "^1 training record of samples without a location dropped$")
  w <- grid_run()$weights
  w <- w[w$sample != "plot 16" & w$neighbour != "plot 16", ]
  expect_warning(tf_run(occ, weights = w, threads = 1),
                 "^11 records of samples that the weights do not know dropped \\(plot 16\\)$")
  expect_warning(grid_run(exclude = c("Hedera helix", "Quercus robur")),
                 "`exclude` names species that are not in the records \\(Quercus robur\\)")
  w <- tryCatch(grid_run(phi = 0.5), warning = function(w) conditionMessage(w))
  expect_match(w, "percentile of input phi \\([0-9.]+\\) is above the target phi \\(0.50\\)")
})

test_that("methods: print, summary, as.data.frame, plots", {
  res <- grid_run()
  expect_output(print(res), "tfactor run: 16 samples, 12 species, 4 periods, 179 records")
  s <- summary(res)
  expect_s3_class(s, "summary.tfactor_run")
  expect_output(print(s), "Actual numbers: 16 samples, 12 species, 4 periods, 179 records")
  expect_output(print(s), "Steepest significant declines:\n  Rubus fruticosus \\(slope -0.113, p 0.024\\)")
  expect_identical(as.character(s$declines$species), "Rubus fruticosus")
  expect_identical(as.data.frame(res), res$trend)
  expect_identical(as.data.frame(res, what = "effort"), res$effort)
  expect_error(as.data.frame(res, what = "nothing"), "`what` must name a table")
  f <- tempfile(fileext = ".pdf")
  grDevices::pdf(f)
  expect_identical(plot(res, species = c("Rubus fruticosus", "Carex pendula")),
                   c("Rubus fruticosus", "Carex pendula"))
  m <- plot(res, what = "map", value = "phi_in")
  expect_identical(nrow(m), 16L)
  expect_error(plot(res, species = "Quercus robur"), "no such species in the run: Quercus robur")
  expect_error(plot(res, what = "map", value = "nothing"), "`value` must be a column")
  grDevices::dev.off()
  unlink(f)
  noloc <- tf_run(grid_occurrences(), weights = res$weights, threads = 1)
  expect_error(plot(noloc, what = "map"), "the map needs the locations")
})
