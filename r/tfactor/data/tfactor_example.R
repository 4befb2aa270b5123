# The example data set, read from the package's extdata/ folder, which holds the records,
# locations and training set of the project's examples/: by data(tfactor_example) in the
# installed package, and by R CMD build (which saves it as .rda) in the package's sources.
tfactor_example <- local({
  dir <- if (dir.exists(file.path("..", "inst"))) file.path("..", "inst", "extdata") else
    file.path("..", "extdata")
  rd <- function(f, cls) utils::read.csv(file.path(dir, f), colClasses = cls,
                                         encoding = "UTF-8", check.names = FALSE)
  list(occurrences = rd("occurrences.csv", c(sample = "character", species = "character",
                                             period = "integer")),
       locations = rd("locations.csv", c(sample = "character", x = "numeric", y = "numeric")),
       training = rd("training.csv", c(sample = "character", species = "character")))
})
