\name{summary.tfactor_run}
\alias{summary.tfactor_run}
\alias{print.tfactor_run}
\alias{print.summary.tfactor_run}
\alias{as.data.frame.tfactor_run}
\title{Summaries and tables of a tfactor run}
\description{
\code{print} shows the actual numbers and the tables of a run; \code{summary} adds the
settings, the cleaning counts, the phi percentile and its warning, and the species with the
steepest significant long-term declines and increases. \code{as.data.frame} returns one of
the result tables.
}
\usage{
\method{print}{tfactor_run}(x, ...)
\method{summary}{tfactor_run}(object, n = 5, ...)
\method{print}{summary.tfactor_run}(x, ...)
\method{as.data.frame}{tfactor_run}(x, row.names = NULL, optional = FALSE,
  what = "trend", ...)
}
\arguments{
  \item{x, object}{a result of \code{\link{tf_run}} (or of \code{summary} of one).}
  \item{n}{how many of the steepest significant declines and increases to show.}
  \item{row.names}{optional row names for the table.}
  \item{optional}{not used.}
  \item{what}{the table: \code{"trend"}, \code{"samples"}, \code{"effort"},
    \code{"longterm"}, \code{"weights"}, \code{"frequencies"} or \code{"locations"}.}
  \item{...}{not used.}
}
\value{
\code{summary} returns an object of class \code{summary.tfactor_run}: a list of
\code{numbers}, \code{settings}, \code{trends} (the count of each long-term trend),
\code{declines} and \code{increases} (data frames of species, slope, slope_p and change,
steepest first). \code{as.data.frame} returns the table; \code{print} returns its argument
invisibly.
}
\seealso{\code{\link{tf_run}}, \code{\link{plot.tfactor_run}}}
\examples{
data(tfactor_example)
ex <- tfactor_example
res <- tf_run(ex$occurrences, ex$locations, nearest = 60, neighbours = 30, threads = 1)
summary(res)
head(as.data.frame(res, what = "longterm"))
}
