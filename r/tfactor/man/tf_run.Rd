\name{tf_run}
\alias{tf_run}
\alias{tfactor_run}
\title{Time factors and long-term trends from biological records}
\description{
Runs the engine of the \command{tfactor run} command in-process on data frames (or CSV
files) of records and returns its result tables as data frames: a time factor for every
species and period, a long-term trend per species, the neighbourhood statistics of every
sample, the sampling effort of every sample and period, and the neighbourhood weights.
}
\usage{
tf_run(occurrences, locations = NULL, training = NULL, weights = NULL,
       exclude = NULL, phi = 0.74, benchmark = 0.2703,
       nearest = 200, neighbours = 100,
       sample = "sample", species = "species", period = "period",
       x = "x", y = "y", threads = NULL, frequencies = TRUE, out = NULL,
       min_records = 5)
}
\arguments{
  \item{occurrences}{the records: a data frame with a sample, a species and a period
    column (named by \code{sample}, \code{species} and \code{period}), or the path of a
    CSV or TSV file with a header line. A repeated record counts once.}
  \item{locations}{the samples' coordinates: a data frame (or file) with the columns named
    by \code{sample}, \code{x} and \code{y}, in any unit, the same on both axes. Needed
    unless \code{weights} is given.}
  \item{training}{optional sample and species columns that tell which species live where,
    to find samples of similar composition. Default: the records themselves.}
  \item{weights}{optional neighbourhood weights of an earlier run: a data frame (or file)
    with the columns \code{sample}, \code{neighbour} and \code{weight}, such as the
    \code{weights} table of a result. No distances or weights are computed then.}
  \item{exclude}{optional character vector of species that never serve as benchmarks.}
  \item{phi}{the target phi, from 0.50 to 0.95.}
  \item{benchmark}{the benchmark limit, from 0.08 to 0.5.}
  \item{nearest}{how many nearest samples by distance are considered for each sample;
    capped at the number of samples.}
  \item{neighbours}{how many of them, by similarity, form its neighbourhood; capped at the
    number of samples.}
  \item{sample, species, period, x, y}{the names of the columns (matched exactly).}
  \item{threads}{the most worker threads to use; \code{NULL}: one per processor.}
  \item{min_records}{records below which a factor is flagged \code{few_records} and a
    species' trend is \code{insufficient} (as \option{--min-records} of
    \command{tfactor run}).}
  \item{frequencies}{whether to return the rescaled frequencies of every sample and
    species (\code{TRUE} or \code{FALSE}).}
  \item{out}{optional path of a results folder that must not exist or be empty: the
    command's whole results folder is written there too (CSV files, \file{run.json},
    \file{report.html} and the engines' own files in \file{native/}). Without it the run
    uses a temporary folder, removed afterwards.}
}
\details{
Every sample is compared with a weighted neighbourhood of samples that lie near it and hold
a similar mix of species. The neighbourhood frequencies are rescaled so that their
frequency-weighted mean (phi) reaches the target; the locally commonest species of each
neighbourhood are its benchmarks, and the share of them found at a sample in a period is its
sampling effort. For every species and period, the time factor is the factor by which the
recording chances of all samples must be raised or lowered to match the number of samples
where the species was recorded. Read the factors of one species against each other.

Names are matched after removing blanks at their ends. Periods are ordered as numbers when
every period is a whole number, else as text.

The arguments are checked before the run: a missing column, a column of the wrong type, a
name or coordinate that is \code{NA} or empty stop with a message naming the argument, the
column and the rows. Records dropped in cleaning (samples without a location, or not in the
given weights) and a target phi below the 98.5 percentile of input phi give warnings. The
engine's stage and summary lines are kept in \code{log}; in an interactive session a
progress bar shows on the console. An interrupt (Ctrl-C) stops the run and leaves no
results folder behind. A run keeps no state: runs in one session are independent.

The numbers are those of the command: on the same data \code{tf_run} writes the same CSV
files byte for byte, and the tables are read back from them.
}
\value{
An object of class \code{tfactor_run}: a list of
\item{trend}{one row per species and period: \code{species}, \code{period},
  \code{tfactor} (the time factor), \code{st_dev} (its standard deviation), \code{count}
  (samples with a record), \code{spt} (the same with each sample weighted by its effort),
  \code{est} (the expected weighted count at the fitted factor), \code{n_pos} and
  \code{n_098} (samples whose recording chance is above 0 and above 0.98).}
\item{samples}{one row per sample: \code{sample}, \code{no_spp}, \code{phi_in},
  \code{alpha}, \code{wgt_n2}, \code{phi_out}, \code{spnum_in}, \code{spnum_out},
  \code{iter}.}
\item{effort}{\code{sample}, \code{period}, \code{effort}: the share of the sample's
  benchmark species recorded there in the period.}
\item{longterm}{one row per species: \code{species}, \code{periods}, \code{slope},
  \code{slope_se}, \code{slope_p}, \code{change}, \code{first}, \code{last},
  \code{change_z}, \code{change_p} and \code{trend} (\code{"increase"},
  \code{"decrease"} or \code{"stable"} by the slope at p < 0.05; \code{NA} where it cannot
  be computed).}
\item{weights}{\code{sample}, \code{neighbour}, \code{weight}: reusable as
  \code{weights}.}
\item{frequencies}{\code{sample}, \code{species}, \code{pres}, \code{freq},
  \code{freq_1}, \code{sd_frq1}, \code{rank}, \code{rank_1} (\code{NULL} when
  \code{frequencies = FALSE}).}
\item{locations}{\code{sample}, \code{x}, \code{y} as read (\code{NULL} without
  locations).}
\item{settings}{the settings, as given and as used (\code{nearest_used},
  \code{neighbours_used}).}
\item{numbers}{the actual numbers of the trend engine (\code{samples}, \code{species},
  \code{periods}, \code{records}, \code{weights}, \code{exclusions}), the counts of the
  cleaning step (\code{cleaning}), the phi percentile, target and warning (\code{phi})
  and the time per stage.}
\item{log}{the engine's console lines.}
Names come back as character vectors, or as factors (with the input's levels) where the
occurrences' columns were factors; periods keep the type of the input's column (integer
years stay integer).
}
\seealso{
\code{\link{summary.tfactor_run}}, \code{\link{plot.tfactor_run}},
\code{\link{tfactor_example}}; \code{vignette("tfactor")}.
}
\examples{
data(tfactor_example)
ex <- tfactor_example
res <- tf_run(ex$occurrences, ex$locations, ex$training,
              nearest = 60, neighbours = 30, threads = 1)
res
summary(res)
head(res$trend)
res$longterm[res$longterm$trend \%in\% c("decrease", "increase"), ]
}
