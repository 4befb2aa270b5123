\name{plot.tfactor_run}
\alias{plot.tfactor_run}
\alias{autoplot.tfactor_run}
\title{Plot the time factors of species, or a map of the samples}
\description{
With \code{what = "factors"} (the default), the time factors of each species by period,
with bars of plus and minus one standard deviation and the least-squares line of the
long-term trend (red for a significant decline, blue for a significant increase, grey
otherwise), captioned with its slope and p-value; several species are drawn in panels.
With \code{what = "map"}, the samples at their coordinates, coloured by a column of the
\code{samples} table or by the effort of one period, with a legend. \code{autoplot()}
draws the same as a ggplot object when the ggplot2 package is installed.
}
\usage{
\method{plot}{tfactor_run}(x, species = NULL, what = c("factors", "map"),
  value = "phi_in", period = NULL, ...)

\method{autoplot}{tfactor_run}(object, species = NULL, what = c("factors", "map"),
  value = "phi_in", period = NULL, ...)
}
\arguments{
  \item{x, object}{a result of \code{\link{tf_run}} or \code{\link{tf_read}}.}
  \item{species}{the species to draw, one panel each. Default: up to four species with the
    steepest significant trends, else the first species.}
  \item{what}{\code{"factors"} or \code{"map"}.}
  \item{value}{for the map: what gives the colours. A column of the \code{samples} table
    (\code{"phi_in"}, \code{"alpha"}, \code{"wgt_n2"}, \code{"phi_out"},
    \code{"spnum_in"}, \code{"spnum_out"}, \code{"no_spp"} or \code{"iter"}; see
    \code{\link{tf_run}} for their meaning), or \code{"effort"}: the recording effort of
    each sample in the period given by \code{period}. Samples without a value (not a
    number, not in the weights, no effort in that period) are grey.}
  \item{period}{for \code{value = "effort"}: the period to map, as it shows in the
    \code{effort} table (for instance \code{1999}, or a date).}
  \item{...}{graphical parameters. For \code{plot}, they override the package's
    defaults: \code{ylim} (default: from 0 to the highest bar), \code{xlim}, \code{xlab}
    (default: the name of the period column; for the map the x column), \code{ylab},
    \code{main} (default: the species, one per panel when several are given; for the map
    the value), \code{pch} (19), \code{col} (the points and bars; for the map the colours
    by value), \code{cex}, and any other parameter of \code{\link[graphics]{plot.default}}.
    \code{cex.main}, \code{font.main} and \code{col.main} go to the titles. For
    \code{autoplot} they go to \code{geom_point()}.}
}
\details{
Periods are placed at their values: dates on a date axis, numbers at their numbers, other
labels at even steps, in the order of the engine. The x axis is labelled with the period
column's name. Several species are laid out in rows of equal panels, a shorter last row
centred, so that no panel is left empty; a single species is drawn into the current figure,
so it can go into a layout of the caller's own. Long titles shrink to their panel's width,
and labels that do not fit side by side are turned upright.

The map needs the samples' locations, so it is not available for a run that was given
weights only. \code{autoplot} needs the ggplot2 package (only suggested, not required).
}
\value{
\code{plot}: invisibly, the species drawn, or for the map the data frame of the samples
drawn (\code{sample}, \code{x}, \code{y} and the value). \code{autoplot}: a ggplot object.
}
\seealso{\code{\link{tf_run}}}
\examples{
data(tfactor_example)
ex <- tfactor_example
res <- tf_run(ex$occurrences, ex$locations, ex$training,
              nearest = 60, neighbours = 30, threads = 1)
plot(res, species = c("Rubus fruticosus", "Carpinus betulus"))
plot(res, species = "Rubus fruticosus", ylim = c(0, 1), main = "Bramble", pch = 1)
plot(res, what = "map", value = "phi_in")
plot(res, what = "map", value = "effort", period = 2000)
if (requireNamespace("ggplot2", quietly = TRUE))
  ggplot2::autoplot(res, species = c("Rubus fruticosus", "Carpinus betulus"))
}
