# The plots, read back from the display list of a png() device: the package's defaults and
# every argument the caller overrides.
test_that("plot() of factors: defaults, and each overridable argument is the one used", {
  occ <- grid_occurrences()
  names(occ)[3] <- "year"
  res <- grid_run(occ, period = "year")
  sp <- "Rubus fruticosus"
  d <- drawn(plot(res, species = sp))
  win <- calls_of(d, "C_plot_window")[[1]]
  pts <- calls_of(d, "C_plotXY")[[1]]
  titles <- calls_of(d, "C_title")
  tr <- res$trend[res$trend$species == sp, ]
  expect_identical(win[[1]], range(1996:1999) + 0)
  # The scale runs from 0 to the unflagged factors' upper SD ends; flagged factors hollow.
  ok <- is.na(tr$flag)
  expect_identical(win[[2]], range(c(0, tr$tfactor[ok], (tr$tfactor + tr$st_dev)[ok])))
  expect_identical(pts[[1]]$x, as.numeric(1996:1999))
  expect_identical(pts[[1]]$y, pmin(tr$tfactor, win[[2]][2]))
  expect_identical(pts[[3]], ifelse(ok, 19, 1))
  expect_identical(titles[[1]][[3]], "year")
  expect_identical(titles[[1]][[4]], "time factor")
  expect_identical(titles[[2]][[1]], sp)

  # argument, value, and where it shows: the routine, which of its calls, which argument.
  cases <- list(
    list("ylim", c(0, 2), "C_plot_window", 1, 2),
    list("xlab", "Year of survey", "C_title", 1, 3),
    list("ylab", "factor", "C_title", 1, 4),
    list("main", "Bramble", "C_title", 2, 1),
    list("pch", 4, "C_plotXY", 1, 3),
    list("col", "red", "C_plotXY", 1, 5),
    list("cex", 2, "C_plotXY", 1, 7))
  for (case in cases) {
    d <- drawn(do.call(plot, c(list(res, species = sp), stats::setNames(list(case[[2]]), case[[1]]))))
    got <- calls_of(d, case[[3]])[[case[[4]]]][[case[[5]]]]
    expect_identical(got, case[[2]], info = case[[1]])
  }
  # Other graphical parameters reach the plot too.
  d <- drawn(plot(res, species = sp, lwd = 3, xlim = c(1990, 2000)))
  expect_identical(calls_of(d, "C_plot_window")[[1]][[1]], c(1990, 2000))
})

test_that("periods are placed at their values: dates at their days, text at its positions", {
  occ <- grid_occurrences()
  days <- as.Date(c("1996-06-01", "1997-06-01", "1999-03-01", "1999-06-01"))
  occ$period <- days[occ$period - 1995L]
  res <- grid_run(occ)
  d <- drawn(plot(res, species = "Carex pendula"))
  expect_identical(calls_of(d, "C_plotXY")[[1]][[1]]$x, as.numeric(days))
  # The trend line runs through the periods' places.
  expect_identical(calls_of(d, "C_plotXY")[[2]][[1]]$x, as.numeric(days))
  occ$period <- c("first visit", "second visit", "third visit", "fourth visit")[
    match(occ$period, days)]
  res <- grid_run(occ)
  d <- drawn(plot(res, species = "Carex pendula"))
  win <- calls_of(d, "C_plot_window")[[1]]
  # Half a step beyond the first and the last place, so that their labels fit.
  expect_identical(win[[1]], c(0.5, 4.5))
  expect_identical(sort(calls_of(d, "C_plotXY")[[1]][[1]]$x), c(1, 2, 3, 4))
})

test_that("several species fill their panels, none left empty", {
  for (k in 1:10) {
    m <- tfactor:::panel_layout(k)
    if (k == 1) {
      expect_null(m)
      next
    }
    expect_identical(sort(unique(m[m > 0])), seq_len(k), info = k)
    expect_true(all(rowSums(m > 0) > 0), info = k)
    expect_true(all(table(m[m > 0]) == 2), info = k)
  }
  res <- grid_run()
  sp <- c("Rubus fruticosus", "Carex pendula", "Hedera helix")
  d <- drawn(plot(res, species = sp, main = c("a", "b", "c")))
  expect_length(calls_of(d, "C_plot_new"), 3)
  expect_identical(vapply(calls_of(d, "C_title")[c(2, 4, 6)], `[[`, "", 1), c("a", "b", "c"))
})

test_that("the map: a samples column, or the effort of one period; arguments override", {
  res <- grid_run()
  d <- drawn(plot(res, what = "map", value = "effort", period = 1997))
  m <- d$value
  e <- res$effort[res$effort$period == 1997L, ]
  expect_identical(m$effort, e$effort[match(m$sample, e$sample)])
  expect_identical(calls_of(d, "C_title")[[1]][[1]], "effort, period 1997")
  d <- drawn(plot(res, what = "map", value = "alpha", main = "Alpha", xlab = "east",
                  ylab = "north", pch = 15, cex = 2))
  t1 <- calls_of(d, "C_title")[[1]]
  expect_identical(unlist(t1[c(1, 3, 4)]), c("Alpha", "east", "north"))
  pts <- calls_of(d, "C_plotXY")[[1]]
  expect_identical(pts[[3]], 15)
  expect_identical(pts[[7]], 2)
  d <- drawn(plot(res, what = "map", col = "red"))
  expect_identical(calls_of(d, "C_plotXY")[[1]][[5]], "red")
  expect_error(plot(res, what = "map", value = "effort"),
               "the effort map is of one period: give `period =`, one of 1996, 1997, 1998, 1999")
  expect_error(plot(res, what = "map", value = "effort", period = 2001), "no such period in the run: 2001")
  expect_error(plot(res, what = "map", value = "alpha", period = 1997), "`period =` goes with")
})

test_that("autoplot() draws the same content with ggplot2", {
  skip_if_not_installed("ggplot2")
  res <- grid_run()
  sp <- c("Rubus fruticosus", "Carex pendula")
  g <- ggplot2::autoplot(res, species = sp)
  expect_s3_class(g, "ggplot")
  b <- ggplot2::ggplot_build(g)
  tr <- res$trend[res$trend$species %in% sp, ]
  pts <- b$data[[2]]
  expect_identical(sort(pts$y), sort(tr$tfactor))
  expect_identical(levels(b$layout$layout$species), sp)
  m <- ggplot2::autoplot(res, what = "map", value = "effort", period = 1998)
  expect_identical(m$data$effort, m$data$.value)
  expect_identical(nrow(m$data), 16L)
})
