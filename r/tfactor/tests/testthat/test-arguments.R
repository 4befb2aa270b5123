# Every argument error stops before the run with a call-free message that names the
# argument and, for data, the column and the rows.
test_that("bad arguments stop with messages naming the argument, column and rows", {
  occ <- grid_occurrences()
  loc <- grid_locations()
  with_occ <- function(col, val) {
    d <- occ
    d[[col]] <- val
    d
  }
  with_loc <- function(col, val) {
    d <- loc
    d[[col]] <- val
    d
  }
  na_at <- function(v, i) {
    v[i] <- NA
    v
  }
  full <- tempfile("full")
  dir.create(full)
  writeLines("x", file.path(full, "a.txt"))
  cases <- list(
    list(quote(tf_run()), "`occurrences` is missing"),
    list(quote(tf_run(1:3, loc)), "`occurrences` must be a data frame or the path"),
    list(quote(tf_run("no/such/file.csv", loc)), "`occurrences`: no such file: no/such/file.csv"),
    list(quote(tf_run(tempdir(), loc)), "`occurrences`: a folder, not a file"),
    list(quote(tf_run(occ, loc, sample = "site")),
         "`occurrences` has no column \"site\" (named by `sample`); its columns: sample, species, period"),
    list(quote(tf_run(occ[, c("sample", "period")], loc)),
         "`occurrences` has no column \"species\"; its columns: sample, period"),
    list(quote(tf_run(with_occ("species", TRUE), loc)),
         "`occurrences`, column \"species\" must be character, factor or numbers, not logical"),
    list(quote(tf_run(with_occ("sample", na_at(occ$sample, c(3, 7))), loc)),
         "`occurrences`, column \"sample\": NA in rows 3, 7"),
    list(quote(tf_run(with_occ("period", na_at(occ$period, 12)), loc)),
         "`occurrences`, column \"period\": NA in row 12"),
    list(quote(tf_run(with_occ("species", replace(occ$species, 2, "  ")), loc)),
         "`occurrences`, column \"species\": empty name in row 2"),
    list(quote(tf_run(occ)), "`locations` is needed unless `weights` is given"),
    list(quote(tf_run(occ, loc[, c("sample", "y")])),
         "`locations` has no column \"x\"; its columns: sample, y"),
    list(quote(tf_run(occ, with_loc("x", as.character(loc$x)))),
         "`locations`, column \"x\" must be numeric, not character"),
    list(quote(tf_run(occ, with_loc("y", na_at(loc$y, 4)))),
         "`locations`, column \"y\": NA in row 4"),
    list(quote(tf_run(occ, with_loc("x", replace(loc$x, 9, Inf)))),
         "`locations`, column \"x\": not a finite number in row 9"),
    list(quote(tf_run(occ, loc, training = occ[, "sample", drop = FALSE])),
         "`training` has no column \"species\""),
    list(quote(tf_run(occ, weights = data.frame(sample = "a", weight = 1))),
         "`weights` has no column \"neighbour\""),
    list(quote(tf_run(occ, weights = data.frame(sample = "a", neighbour = "b", weight = NA_real_))),
         "`weights`, column \"weight\": NA in row 1"),
    list(quote(tf_run(occ, loc, exclude = 1:3)), "`exclude` must be a character vector"),
    list(quote(tf_run(occ, loc, exclude = c("Hedera helix", NA))), "`exclude` is NA at row 2"),
    list(quote(tf_run(occ, loc, phi = 0.3)), "`phi` must be a number from 0.5 to 0.95"),
    list(quote(tf_run(occ, loc, phi = "0.74")), "`phi` must be a number from 0.5 to 0.95"),
    list(quote(tf_run(occ, loc, phi = c(0.6, 0.7))), "`phi` must be a number"),
    list(quote(tf_run(occ, loc, benchmark = 0.6)), "`benchmark` must be a number from 0.08 to 0.5"),
    list(quote(tf_run(occ, loc, nearest = 0)), "`nearest` must be a whole number of 1 or more"),
    list(quote(tf_run(occ, loc, nearest = 2.5)), "`nearest` must be a whole number"),
    list(quote(tf_run(occ, loc, neighbours = NA)), "`neighbours` must be a whole number"),
    list(quote(tf_run(occ, loc, threads = 0)), "`threads` must be a whole number of 1 or more"),
    list(quote(tf_run(occ, loc, frequencies = "yes")), "`frequencies` must be TRUE or FALSE"),
    list(quote(tf_run(occ, loc, sample = NA_character_)), "`sample` must be a single non-empty string"),
    list(quote(tf_run(occ, loc, period = c("a", "b"))), "`period` must be a single non-empty string"),
    list(quote(tf_run(occ, loc, out = full)), "`out` exists and is not an empty folder"),
    # Found by the engine: one sample with two locations.
    list(quote(tf_run(occ, rbind(loc, data.frame(sample = "plot 02", x = 5, y = 5)))),
         "`locations`, row 17: sample \"plot 02\" has other coordinates in row 2")
  )
  for (k in seq_along(cases)) {
    msg <- run_error(eval(cases[[k]][[1]]))
    expect(grepl(cases[[k]][[2]], msg, fixed = TRUE),
           sprintf("case %d: %s\n  gave: %s", k, deparse(cases[[k]][[1]]), msg))
  }
})

test_that("a failed run leaves no folder behind", {
  before <- list.files(tempdir(), pattern = "^tfactor")
  out <- tempfile("out")
  bad <- rbind(grid_locations(), data.frame(sample = "plot 02", x = 5, y = 5))
  expect_error(tf_run(grid_occurrences(), bad, out = out), "other coordinates")
  expect_false(file.exists(out))
  expect_length(list.files(dirname(out), pattern = paste0("^\\.", basename(out))), 0)
  expect_identical(list.files(tempdir(), pattern = "^tfactor"), before)
})
