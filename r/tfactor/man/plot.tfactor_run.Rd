\name{plot.tfactor_run}
\alias{plot.tfactor_run}
\title{Plot the time factors of species, or a map of the samples}
\description{
With \code{what = "factors"} (the default), the time factors of each species by period, with
bars of plus and minus one standard deviation and the least-squares trend line of the
long-term trend (red for a significant decline, blue for a significant increase, grey
otherwise); several species are drawn in panels. With \code{what = "map"}, the samples at
their coordinates, coloured by a column of the \code{samples} table, with a legend.
}
\usage{
\method{plot}{tfactor_run}(x, species = NULL, what = c("factors", "map"),
  value = "phi_in", ...)
}
\arguments{
  \item{x}{a result of \code{\link{tf_run}}.}
  \item{species}{the species to draw, one panel each. Default: up to four species with the
    steepest significant trends, else the first species.}
  \item{what}{\code{"factors"} or \code{"map"}.}
  \item{value}{for the map: the column of the \code{samples} table that gives the colours
    (\code{"phi_in"}, \code{"alpha"}, \code{"wgt_n2"}, \code{"phi_out"},
    \code{"spnum_in"}, \code{"spnum_out"}, \code{"no_spp"} or \code{"iter"}). Samples
    without a value (not a number, or not in the weights) are grey.}
  \item{...}{further graphical parameters for \code{plot}.}
}
\details{
The map needs the samples' locations, so it is not available for a run that was given
weights only. Base graphics are used throughout.
}
\value{
Invisibly: the species drawn, or for the map the data frame of the samples drawn.
}
\seealso{\code{\link{tf_run}}}
\examples{
data(tfactor_example)
ex <- tfactor_example
res <- tf_run(ex$occurrences, ex$locations, ex$training,
              nearest = 60, neighbours = 30, threads = 1)
plot(res, species = c("Rubus fruticosus", "Carpinus betulus"))
plot(res, what = "map", value = "phi_in")
}
