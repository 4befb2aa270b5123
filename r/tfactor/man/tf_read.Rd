\name{tf_read}
\alias{tf_read}
\title{Read a results folder back into a tfactor run}
\description{
Reads the results folder of the \command{tfactor run} command, or one written by
\code{\link{tf_run}(out = )}, and returns the same \code{tfactor_run} object that
\code{tf_run} returns: its tables as data frames, its settings and numbers from
\file{run.json}.
}
\usage{
tf_read(dir, like = NULL)
}
\arguments{
  \item{dir}{the path of the results folder: the folder that holds \file{run.json},
    \file{trend.csv} and the other tables.}
  \item{like}{optional data frame with the run's sample, species and period columns,
    usually the \code{occurrences} given to \code{tf_run}: the names and periods come back
    in the classes of its columns (integer, numeric, \code{Date}, factor with its levels),
    and a tibble gives tibbles. A results folder keeps text only, so without \code{like}
    names come back as character and periods as \code{read.csv} converts them, the classes
    \code{tf_run} gives for inputs read from files.}
}
\details{
The tables are read from the folder's CSV files exactly as \code{tf_run} reads them, so
that \code{tf_read(out)} of a run with \code{out = } gives identical data frames.
\code{frequencies} is \code{NULL} when the folder has no \file{frequencies.csv}, and
\code{locations} when the run had no locations. The console lines are not kept in the
folder: \code{log} is empty. \code{numbers$seconds} and the stage times are those of
\file{run.json}, rounded to milliseconds.
}
\value{
An object of class \code{tfactor_run}; see \code{\link{tf_run}} for its tables and their
columns.
}
\seealso{\code{\link{tf_run}}, \code{\link{plot.tfactor_run}}}
\examples{
data(tfactor_example)
ex <- tfactor_example
out <- file.path(tempdir(), "tfactor-results")
res <- tf_run(ex$occurrences, ex$locations, nearest = 60, neighbours = 30,
              threads = 1, out = out)
back <- tf_read(out, like = ex$occurrences)
identical(back$trend, res$trend)
summary(back)
unlink(out, recursive = TRUE)
}
