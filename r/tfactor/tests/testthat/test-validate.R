# tf_validate on the grid run, and where plot() puts flagged, off-scale factors and SD bars.

test_that("tf_validate: the table of validation.csv with its verdict, the same for the same seed", {
  res <- grid_run()
  expect_false(is.null(res$layout))
  v <- tf_validate(res, replicates = 3, seed = 7, threads = 2)
  expect_s3_class(v, "tfactor_validation")
  expect_identical(names(v), c("group", "replicates", "stable_species", "false_trend_rate",
                               "false_decline_rate", "false_increase_rate", "power_decline",
                               "power_increase", "true_change", "estimated_change"))
  expect_identical(v$group, c("all", "rare", "common", "effort_grew"))
  expect_true(all(v$replicates == 3))
  expect_match(attr(v, "verdict"), "^Validation \\(3 replicates\\): ")
  expect_output(print(v), "Validation \\(3 replicates\\)")
  expect_identical(tf_validate(res, replicates = 3, seed = 7, threads = 1), v)
  expect_error(tf_validate(list()), "`res` must be the result of tf_run\\(\\)")
  expect_error(tf_validate(res, replicates = 0), "`replicates` must be a whole number")
  # The run's tables carry the flags and the new columns.
  expect_true(all(c("flag") %in% names(res$trend)))
  expect_true(all(c("records", "periods_used") %in% names(res$longterm)))
  expect_identical(nrow(res$periods), 4L)
  expect_output(print(summary(res)), "insufficient data")
})

test_that("plot: flagged factors apart, the scale from the others, SD bars cut at 0", {
  d <- data.frame(tfactor = c(1, 0.5, 9, NA), st_dev = c(0.2, 0.8, 20, NA),
                  flag = c("", "", "few_records;unstable", "unstable"))
  g <- factor_geometry(d)
  expect_identical(g$flagged, c(FALSE, FALSE, TRUE, TRUE))
  expect_identical(g$ylim, c(0, 1.3))          # 0.5 + 0.8, the flagged 9 left out
  expect_identical(g$off, c(FALSE, FALSE, TRUE, FALSE))
  expect_identical(g$y[1:3], c(1, 0.5, 1.3))   # the off-scale factor at the top edge
  expect_identical(g$lo[1:2], c(0.8, 0))       # 0.5 - 0.8 is cut at 0
  expect_identical(g$hi[1:2], c(1.2, 1.3))
  expect_identical(g$bar, c(TRUE, TRUE, FALSE, FALSE))
  # Every factor flagged: the scale takes them all.
  expect_identical(factor_geometry(transform(d[3, ], flag = "x"))$ylim, c(0, 29))
  # A table without flags (an older results folder) draws as before.
  expect_false(any(factor_geometry(d[1:2, 1:2])$flagged))
})
