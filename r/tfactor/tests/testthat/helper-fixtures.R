# A small data set for the tests: 16 samples on a 100 m grid, 12 species, four years, with
# a decline of Rubus fruticosus (gone in 1999) and a spread of Carex pendula.
grid_locations <- function() {
  data.frame(sample = sprintf("plot %02d", 1:16), x = rep(0:3 * 100, 4),
             y = rep(0:3 * 100, each = 4))
}

grid_species <- c("Anemone nemorosa", "Rubus fruticosus", "Carex pendula", "Hedera helix",
                  "Acer campestre", "Poa trivialis", "Viola riviniana", "Galium odoratum",
                  "Milium effusum", "Oxalis acetosella", "Lamium galeobdolon",
                  "Stachys sylvatica")

grid_occurrences <- function() {
  g <- expand.grid(k = seq_along(grid_species), i = 1:16, t = 1:4)
  i <- g$i
  k <- g$k
  t <- g$t
  keep <- (i * 7 + k * 5) %% 11 < 2 + k %% 4 & !(k == 2 & i %% 4 < t - 1) &
    !(k == 3 & i %% 4 > t - 1) & (i + k + t) %% 5 != 0
  data.frame(sample = sprintf("plot %02d", i[keep]), species = grid_species[k[keep]],
             period = 1995L + t[keep])
}

# A run of the grid, one thread, with the frequency table; on 16 samples a trend may rest on
# periods of 4 records.
grid_run <- function(occ = grid_occurrences(), loc = grid_locations(), frequencies = TRUE, ...) {
  tf_run(occ, loc, nearest = 16, neighbours = 16, threads = 1, frequencies = frequencies,
         min_records = 4, ...)
}

# What a plot drew: the calls of the graphics engine's display list, each as its routine's
# name (C_plot_window, C_plotXY, C_title, ...) and its arguments, drawn into a png() device.
drawn <- function(expr) {
  f <- tempfile(fileext = ".png")
  grDevices::png(f)
  on.exit({
    grDevices::dev.off()
    unlink(f)
  })
  grDevices::dev.control("enable")
  value <- force(expr)
  calls <- lapply(grDevices::recordPlot()[[1]], function(e) {
    a <- as.list(e[[2]])
    list(what = if (is.list(a[[1]])) a[[1]]$name else "", args = a[-1])
  })
  list(value = value, calls = calls)
}

# The arguments of the drawn calls of one routine, in order.
calls_of <- function(d, what) lapply(Filter(function(e) identical(e$what, what), d$calls), `[[`, "args")

# The error of an expression, which must come without a call.
run_error <- function(expr) {
  e <- tryCatch({
    expr
    NULL
  }, error = function(e) e)
  if (is.null(e)) stop("no error")
  if (!is.null(conditionCall(e))) stop("the error has a call: ", deparse(conditionCall(e)))
  conditionMessage(e)
}

# Everything of a result but the times.
untimed <- function(res) {
  res$numbers$seconds <- NULL
  res$numbers$stages <- NULL
  res$log <- sub("  [0-9.]+ s$", "", res$log)
  res$log <- grep("^Results in ", res$log, value = TRUE, invert = TRUE)
  res
}
