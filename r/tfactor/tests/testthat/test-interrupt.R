# An interrupt stops the run cleanly: R's interrupt condition, no results folder and no
# partial folder beside it, and the next run in the same session works. The run goes in a
# forked R process that gets SIGINT, as from Ctrl-C, while the engine works: the data are
# large enough that the run takes several times the wait before the signal (about 1 s here,
# where 3,000 samples took 0.4 s and could end before the signal came).
test_that("an interrupt stops the run, leaves nothing and the session goes on", {
  skip_on_os("windows")
  set.seed(1)
  n <- 9000
  loc <- data.frame(sample = sprintf("s%04d", 1:n), x = stats::runif(n) * 1e4,
                    y = stats::runif(n) * 1e4)
  occ <- data.frame(sample = sample(loc$sample, 180000, TRUE),
                    species = sprintf("sp%03d", sample(300, 180000, TRUE)),
                    period = sample(2001:2005, 180000, TRUE))
  out <- tempfile("out")
  job <- parallel::mcparallel({
    got <- tryCatch({
      tf_run(occ, loc, frequencies = FALSE, out = out)
      "finished"
    }, interrupt = function(e) "interrupted")
    list(got = got, left = list.files(dirname(out), all.files = TRUE,
                                      pattern = basename(out)),
         after = grid_run()$trend)
  })
  Sys.sleep(0.3)
  tools::pskill(job$pid, tools::SIGINT)
  r <- parallel::mccollect(job)[[1]]
  expect_identical(r$got, "interrupted")
  expect_identical(r$left, character(0))
  expect_identical(r$after, grid_run()$trend)
})
