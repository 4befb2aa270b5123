\name{tf_validate}
\alias{tf_validate}
\alias{print.tfactor_validation}
\title{How far the trend calls of a run can be trusted}
\description{
Simulates data sets with a known truth on the layout of a run (its samples, neighbourhood
weights, and which samples were recorded in which period and how intensively), runs each
through the chain as \code{\link{tf_run}} ran the real data, and compares the long-term
trend calls with the truth. Each species occupies a sample with a chance equal to its
neighbourhood frequency there; every sample gets in each period as many visits as its real
records there call for, and each visit detects an occupied species with a chance of its
own (0.2 to 0.8). A tenth of the species decline by \code{change} per period, a tenth
increase by it, the rest stay. The time factors' own formula plays no part in the
simulation.
}
\usage{
tf_validate(res, replicates = 20, seed = 1, change = 0.1, threads = NULL)
\method{print}{tfactor_validation}(x, ...)
}
\arguments{
  \item{res}{the result of \code{\link{tf_run}} (it keeps the coded records and the
    weights that the simulation takes its layout from).}
  \item{replicates}{the number of simulated data sets.}
  \item{seed}{a whole number; the same seed gives the same result.}
  \item{change}{the change per period of the declining and increasing species, above 0
    and below 1.}
  \item{threads}{the most replicates run at once; \code{NULL}: one per processor.}
  \item{x}{a result of \code{tf_validate}.}
  \item{...}{passed to \code{print}.}
}
\value{
A data frame of class \code{tfactor_validation}, one row per group of species
(\code{all}, \code{rare}, \code{common}, \code{effort_grew}), with the columns
\code{group}, \code{replicates}, \code{stable_species}, \code{false_trend_rate},
\code{false_decline_rate}, \code{false_increase_rate}, \code{power_decline},
\code{power_increase}, \code{true_change} and \code{estimated_change}, as
\command{tfactor validate} writes them to \file{validation.csv}. The attribute
\code{verdict} holds the one-line verdict, \code{replicates} the rates of each replicate.
Printing shows the table and the verdict.
}
\examples{
\donttest{
data(tfactor_example)
ex <- tfactor_example
r <- tf_run(ex$occurrences, ex$locations, ex$training, nearest = 60, neighbours = 30,
            threads = 1)
v <- tf_validate(r, replicates = 4, threads = 1)
v
}
}
