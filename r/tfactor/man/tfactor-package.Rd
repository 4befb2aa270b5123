\name{tfactor-package}
\alias{tfactor-package}
\docType{package}
\title{Time factors from biological records of uneven recording effort}
\description{
Biological records say which species were found at which sample in which time period, but
not how hard anybody looked. \code{\link{tf_run}} turns such records into a time factor
for every species and period (how often the species was found compared with what its
commonness around each sample and the recording effort of each sample lead one to expect)
and a long-term trend per species. It calls the C++ engine of the \command{tfactor run}
command in-process and gives the same numbers.
}
\seealso{
\code{\link{tf_run}}, \code{\link{summary.tfactor_run}}, \code{\link{plot.tfactor_run}},
\code{\link{tfactor_example}}, and \code{vignette("tfactor")}.
}
