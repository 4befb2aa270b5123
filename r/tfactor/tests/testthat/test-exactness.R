# On the example data tf_run gives exactly what the command `tfactor run` gives: every file
# of the results folder byte for byte (but run.json and report.html, which name the inputs
# and times), every column of the returned tables equal to the command's CSV files read
# with read.csv, and the command's console lines in log. make test-r names the command and
# the example files in TFACTOR_BIN and TFACTOR_EXAMPLES; under CI they must be there.
test_that("on the example data tf_run returns exactly the numbers of tfactor run", {
  bin <- Sys.getenv("TFACTOR_BIN")
  ex <- Sys.getenv("TFACTOR_EXAMPLES")
  if (!nzchar(bin) || !file.exists(bin) || !dir.exists(ex)) {
    if (identical(Sys.getenv("CI"), "true"))
      stop("TFACTOR_BIN and TFACTOR_EXAMPLES must name the command and examples/ under CI")
    skip("the tfactor command is not given (TFACTOR_BIN, TFACTOR_EXAMPLES: make test-r sets them)")
  }
  cmd <- tempfile("cmd")
  mine <- tempfile("mine")
  on.exit(unlink(c(cmd, mine), recursive = TRUE))
  console <- system2(bin, c("run", "--occurrences", file.path(ex, "occurrences.csv"),
                            "--locations", file.path(ex, "locations.csv"),
                            "--training", file.path(ex, "training.csv"),
                            "--nearest", "60", "--neighbours", "30", "--out", cmd),
                     stdout = TRUE)
  expect_null(attr(console, "status"))
  data(tfactor_example, package = "tfactor", envir = environment())
  e <- tfactor_example
  res <- tf_run(e$occurrences, e$locations, e$training, nearest = 60, neighbours = 30,
                frequencies = TRUE, out = mine)

  files <- sort(list.files(cmd, recursive = TRUE))
  expect_identical(sort(list.files(mine, recursive = TRUE)), files)
  expect_true(all(c("trend.csv", "samples.csv", "effort.csv", "longterm.csv", "weights.csv",
                    "frequencies.csv", "locations.csv", "native/trends.txt") %in% files))
  bytes <- function(f) readBin(f, "raw", file.size(f))
  for (f in setdiff(files, c("run.json", "report.html")))
    expect_identical(bytes(file.path(mine, f)), bytes(file.path(cmd, f)), info = f)

  for (t in c("trend", "samples", "effort", "longterm", "weights", "frequencies", "locations")) {
    want <- utils::read.csv(file.path(cmd, paste0(t, ".csv")), stringsAsFactors = FALSE,
                            encoding = "UTF-8")
    got <- res[[t]]
    expect_identical(names(got), names(want), info = t)
    expect_identical(nrow(got), nrow(want), info = t)
    for (col in names(want)) {
      w <- want[[col]]
      if (is.character(w)) w[!nzchar(w)] <- NA
      expect_identical(got[[col]], w, info = paste(t, col))
    }
  }
  # Both folders read back give the tables of the run.
  for (back in list(tf_read(cmd), tf_read(mine)))
    for (t in c("trend", "samples", "effort", "longterm", "weights", "frequencies", "locations"))
      expect_identical(back[[t]], res[[t]], info = paste("tf_read", t))
  strip <- function(l) sub("  [0-9.]+ s$", "", l[!grepl("^Results in ", l)])
  expect_identical(strip(res$log), strip(console))
})
