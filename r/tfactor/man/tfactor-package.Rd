\name{tfactor-package}
\alias{tfactor-package}
\alias{tfactor}
\docType{package}
\title{Time factors from biological records of uneven recording effort}
\description{
Biological records say which species were found at which sample (a plot, a grid square)
in which time period, but not how hard anybody looked. A plain count of records per
period mixes real change with changing effort. \code{\link{tf_run}} turns such records
into a \emph{time factor} for every species and period, and a long-term trend per species.
It calls the C++ engine of the \command{tfactor run} command in-process and gives the same
numbers; \code{\link{tf_read}} reads a results folder of either back.
}
\section{The method in plain words}{
\enumerate{
  \item \strong{Neighbourhoods.} Every sample gets a neighbourhood: the \code{neighbours}
    samples most similar in species composition among its \code{nearest} samples by
    distance, each with a weight.
  \item \strong{Local frequencies.} For every species, its frequency in the neighbourhood
    is the weighted share of the neighbours where it was recorded: how common the species
    is around the sample.
  \item \strong{Rescaling.} Rich neighbourhoods have many rare species, poor ones a few
    common species. The frequencies of each neighbourhood are rescaled with one exponent
    so that their frequency-weighted mean (phi) equals the same target everywhere. A
    rescaled frequency is then the chance of finding the species at the sample with a
    standard, full recording effort.
  \item \strong{Benchmarks and effort.} The commonest species of each neighbourhood after
    rescaling are its benchmark species. Whatever the recorders aimed at, they should find
    those; the share of them recorded at a sample in a period is that sample's recording
    effort in the period.
  \item \strong{Time factors.} The chance of recording a species at a sample in a period
    is taken as its rescaled frequency times the sample's effort, raised or lowered by one
    factor per species and period: the time factor. It is fitted so that the expected
    number of samples with the species matches the number observed. Only factors of the
    same species are compared with each other: a falling series means a real decline,
    even where effort rose.
  \item \strong{Long-term trends.} The least-squares slope of each species' factors on the
    period, with its p-value, and the change from the first period to the last.
}
}
\section{Where to start}{
\code{vignette("tfactor")} walks through a run of the example data
(\code{\link{tfactor_example}}): the tables and their columns, the plots, reading a
results folder back. \code{citation("tfactor")} shows how to cite the package.
}
\seealso{
\code{\link{tf_run}}, \code{\link{tf_read}}, \code{\link{summary.tfactor_run}},
\code{\link{plot.tfactor_run}}, \code{\link{tfactor_example}}.
}
\keyword{package}
