# The example data set, read by data(tfactor_example) from the package's extdata/ folder,
# which holds the records, locations and training set of the project's examples/.
tfactor_example <- local({
  rd <- function(f, cls) utils::read.csv(file.path("..", "extdata", f), colClasses = cls,
                                         encoding = "UTF-8", check.names = FALSE)
  list(occurrences = rd("occurrences.csv", c(sample = "character", species = "character",
                                             period = "integer")),
       locations = rd("locations.csv", c(sample = "character", x = "numeric", y = "numeric")),
       training = rd("training.csv", c(sample = "character", species = "character")))
})
