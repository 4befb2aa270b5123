\name{tfactor_example}
\alias{tfactor_example}
\docType{data}
\title{Example records: forest plants of Trois-Fontaines with synthetic years}
\description{
Real plant records of a forest survey at 337 plots on a 200 m grid, with a documented
synthetic time dimension: in each year from 1996 to 2003 every real presence was
"recorded" with a probability that varies by plot and by year (uneven recording effort).
Two species were given a real decline over the years (\emph{Rubus fruticosus} and
\emph{Acer pseudoplatanus}) and one an increase (\emph{Carpinus betulus}); all others are
stable.
}
\usage{data(tfactor_example)}
\format{
A list of three data frames:
\describe{
  \item{occurrences}{5794 records: \code{sample} (character), \code{species}
    (character), \code{period} (integer year).}
  \item{locations}{337 plots: \code{sample}, \code{x} and \code{y} (metres).}
  \item{training}{1739 rows of \code{sample} and \code{species}: every species with cover
    above 0 in the real survey, for the similarity of samples.}
}
}
\details{
The same three tables are installed as CSV files, for runs from files and for the
\command{tfactor} command: \code{system.file("extdata", "occurrences.csv", package =
"tfactor")}, and \file{locations.csv} and \file{training.csv} beside it.
}
\source{
The \code{vegtf} data set of the R package ade4 (version 1.7-22, GPL (>= 2)); the survey
was made by Sonia Said and Francois Debias. Dray, Said and Debias (2008), Journal of
Vegetation Science 19: 45-56. The years are synthetic, with a fixed seed.
}
\examples{
data(tfactor_example)
str(tfactor_example)
occ <- system.file("extdata", "occurrences.csv", package = "tfactor")
loc <- system.file("extdata", "locations.csv", package = "tfactor")
res <- tf_run(occ, loc, nearest = 60, neighbours = 30, threads = 1)
head(res$trend)
}
\keyword{datasets}
