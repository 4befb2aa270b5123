# tf_read(): a results folder back into the tfactor_run that wrote it.
test_that("tf_read gives back the run that wrote the folder, with the input's classes", {
  out <- tempfile("out")
  on.exit(unlink(out, recursive = TRUE))
  res <- grid_run(out = out)
  back <- tf_read(out)
  expect_s3_class(back, "tfactor_run")
  for (t in c("trend", "samples", "effort", "longterm", "weights", "frequencies", "locations"))
    expect_identical(back[[t]], res[[t]], info = t)
  expect_identical(back$settings, res$settings)
  expect_identical(back$numbers[c("samples", "species", "periods", "records", "weights",
                                  "exclusions", "cleaning", "phi", "summary")],
                   res$numbers[c("samples", "species", "periods", "records", "weights",
                                 "exclusions", "cleaning", "phi", "summary")])
  expect_identical(names(back$numbers$stages), names(res$numbers$stages))
  expect_identical(back$log, character(0))

  # Classes that a folder cannot tell come from `like`, the occurrences of the run.
  occ <- grid_occurrences()
  occ$sample <- as.integer(sub("plot ", "", occ$sample))
  occ$species <- factor(occ$species, levels = rev(grid_species))
  occ$when <- as.Date(paste0(occ$period, "-06-01"))
  occ$period <- NULL
  loc <- grid_locations()
  loc$sample <- 1:16
  typed <- tempfile("typed")
  on.exit(unlink(typed, recursive = TRUE), add = TRUE)
  res <- grid_run(occ, loc, period = "when", out = typed)
  back <- tf_read(typed, like = occ)
  for (t in c("trend", "samples", "effort", "longterm", "weights", "frequencies", "locations"))
    expect_identical(back[[t]], res[[t]], info = t)
  expect_identical(back$settings$columns$period, "when")
  plain <- tf_read(typed)
  expect_type(plain$samples$sample, "character")
  expect_type(plain$trend$period, "character")
  skip_if_not_installed("tibble")
  tb <- tf_read(typed, like = tibble::as_tibble(occ))
  expect_s3_class(tb$trend, "tbl_df")
  expect_identical(as.data.frame(tb$trend), res$trend)
})

test_that("tf_read names what is wrong with the folder", {
  empty <- tempfile("empty")
  dir.create(empty)
  on.exit(unlink(empty, recursive = TRUE))
  cases <- list(
    list(quote(tf_read(file.path(empty, "none"))), "`dir`: no such folder"),
    list(quote(tf_read(empty)), "`dir` is not a results folder of tfactor run"),
    list(quote(tf_read(c("a", "b"))), "`dir` must be a single non-empty string"),
    list(quote(tf_read(empty, like = 1)), "`dir` is not a results folder"))
  for (k in seq_along(cases)) {
    msg <- run_error(eval(cases[[k]][[1]]))
    expect(grepl(cases[[k]][[2]], msg, fixed = TRUE),
           sprintf("case %d: %s\n  gave: %s", k, deparse(cases[[k]][[1]]), msg))
  }
  out <- tempfile("out")
  on.exit(unlink(out, recursive = TRUE), add = TRUE)
  grid_run(out = out)
  expect_error(tf_read(out, like = data.frame(site = 1)), "`like` has no column \"sample\"")
})
