# Small data sets with their time factors. Each factor is checked two ways: against the
# value pinned here, and against an independent computation in double precision from the
# run's own effort and frequency tables (the fitting rule: the factor T at which the
# weighted expected count sum w (1 - (1 - S F)^T) meets the weighted observed count).

# Four samples at the corners of a square, all holding both species, so every sample has
# the same rescaled frequencies (about 0.74 = the target phi) and an effort of 1: with k of
# the 4 samples recorded, T = ln(1 - k/4) / ln(1 - 0.74), which gives 0.515 (k = 2), 0.213
# (k = 1) and 1.029 (k = 3) by hand. With all 4 recorded the count cannot be met: the factor
# is the one reached after the 100 passes of the fit, T <- T / (1 - 0.26^T) from T = 1.
square <- function() {
  rec <- function(sp, at, per) data.frame(sample = at, species = sp, period = per)
  all4 <- c("a", "b", "c", "d")
  list(occ = rbind(rec("Anemone", all4, 1), rec("Anemone", all4, 2), rec("Anemone", all4, 3),
                   rec("Anemone", all4, 4), rec("Bromus", all4, 1),
                   rec("Bromus", c("a", "c"), 2), rec("Bromus", "d", 3),
                   rec("Bromus", c("a", "b", "d"), 4)),
       loc = data.frame(sample = all4, x = c(0, 100, 0, 100), y = c(0, 0, 100, 100)))
}

unmet <- function(p) {
  t <- 1
  for (k in 1:100) t <- t / (1 - (1 - p)^t)
  t
}

regression_cases <- list(
  list(name = "square", data = square, args = list(nearest = 4, neighbours = 4),
       factors = list(Anemone = rep(4.655, 4), Bromus = c(4.655, 0.515, 0.214, 1.029)),
       by_hand = list(Bromus = c(unmet(0.74), log(1 - 2 / 4) / log(0.26),
                                 log(1 - 1 / 4) / log(0.26), log(1 - 3 / 4) / log(0.26)))),
  list(name = "grid", data = function() list(occ = grid_occurrences(), loc = grid_locations()),
       args = list(nearest = 16, neighbours = 16),
       factors = list(`Rubus fruticosus` = c(0.315, 0.245, 0.056, 0),
                      `Carex pendula` = c(0.079, 0.258, 0.152, 0.402))),
  # Oxalis acetosella is a benchmark of the samples where Carex pendula spreads in 1999.
  list(name = "grid, exclusion", data = function() list(occ = grid_occurrences(), loc = grid_locations()),
       args = list(nearest = 16, neighbours = 16, exclude = "Oxalis acetosella"),
       factors = list(`Rubus fruticosus` = c(0.315, 0.245, 0.056, 0),
                      `Carex pendula` = c(0.079, 0.258, 0.152, 0.422))),
  list(name = "grid, phi 0.6, benchmark 0.4",
       data = function() list(occ = grid_occurrences(), loc = grid_locations()),
       args = list(nearest = 16, neighbours = 16, phi = 0.6, benchmark = 0.4),
       factors = list(`Rubus fruticosus` = c(0.681, 0.532, 0.120, 0),
                      `Carex pendula` = c(0.178, 0.522, 0.335, 0.846))))

# The factor of one species and period from the run's tables; NA when the count cannot be met.
refit <- function(res, occ, sp, per) {
  ef <- res$effort[res$effort$period == per, ]
  fr <- res$frequencies[res$frequencies$species == sp, ]
  f <- fr$freq_1[match(ef$sample, fr$sample)]
  f[is.na(f)] <- 0
  s <- ef$effort
  p <- pmin(s * f, 0.98)
  w <- ifelse(s >= 0.0995, 1, 10 * s + 0.005)
  z <- ef$sample %in% occ$sample[occ$species == sp & occ$period == per]
  o <- sum(w * z)
  if (o >= sum(w[p > 0]) - 1e-3) return(NA_real_)
  stats::uniroot(function(t) sum(w * (1 - (1 - p)^t)) - o, c(1e-9, 1e3), tol = 1e-12)$root
}

# The effort of every sample and period from the benchmarks in the frequency table: the
# top-ranked species and those with rank_1 below the limit, share recorded; an excluded
# species weighs 0.001.
reeffort <- function(res, occ, limit, exclude) {
  fr <- res$frequencies
  bench <- fr[fr$rank == 1 | fr$rank_1 < limit, c("sample", "species")]
  vapply(seq_len(nrow(res$effort)), function(k) {
    s <- res$effort$sample[k]
    b <- bench$species[bench$sample == s]
    bw <- ifelse(b %in% exclude, 0.001, 1)
    got <- occ$species[occ$sample == s & occ$period == res$effort$period[k]]
    sum(bw[b %in% got]) / (1e-7 + sum(bw))
  }, 0)
}

test_that("time factors of small data sets: pinned, and refitted from the run's tables", {
  for (case in regression_cases) {
    d <- case$data()
    res <- suppressWarnings(do.call(tf_run, c(list(d$occ, d$loc, threads = 1, frequencies = TRUE),
                                              case$args)))
    tr <- res$trend
    for (sp in names(case$factors))
      expect_identical(tr$tfactor[tr$species == sp], case$factors[[sp]],
                       info = paste(case$name, sp))
    for (sp in names(case$by_hand))
      expect_equal(tr$tfactor[tr$species == sp], case$by_hand[[sp]], tolerance = 2e-3,
                   info = paste(case$name, sp, "by hand"))
    limit <- if (is.null(case$args$benchmark)) 0.2703 else case$args$benchmark
    expect_equal(res$effort$effort, reeffort(res, d$occ, limit, case$args$exclude), tolerance = 1e-4,
                 info = paste(case$name, "effort"))
    rows <- which(tr$count > 0)
    re <- vapply(rows, function(k) refit(res, d$occ, tr$species[k], tr$period[k]), 0)
    met <- !is.na(re)
    expect_true(sum(met) >= 3, info = case$name)
    expect_equal(tr$tfactor[rows][met], re[met], tolerance = 3e-3, info = paste(case$name, "refit"))
  }
})
