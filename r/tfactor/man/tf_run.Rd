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
       x = "x", y = "y", threads = NULL, frequencies = FALSE, out = NULL,
       progress = getOption("tfactor.progress", interactive()),
       period_order = NULL, cols = NULL, min_records = 5)
}
\arguments{
  \item{occurrences}{the records: a data frame (or tibble) with a sample, a species and a
    period column (named by \code{sample}, \code{species} and \code{period}), or the path of
    a CSV or TSV file with a header line. One row says that the species was found at the
    sample in the period; a repeated record counts once. A sample is a place that was
    visited (a plot, a grid square); a period is any label of a time span (a year, a
    decade, a date).}
  \item{locations}{where the samples are: a data frame (or file) with the columns named by
    \code{sample}, \code{x} and \code{y}, in any unit, the same on both axes (metres of a
    map grid, not degrees). Samples near each other form each other's neighbourhoods.
    Needed unless \code{weights} is given.}
  \item{training}{optional sample and species columns that tell which species live where,
    used only to find, among the nearest samples, those of similar species composition
    (for instance a complete survey of a few samples). Default: the records themselves.}
  \item{weights}{optional neighbourhood weights of an earlier run: a data frame (or file)
    with the columns \code{sample}, \code{neighbour} and \code{weight}, such as the
    \code{weights} table of a result. No distances or similarities are computed then, which
    saves most of the time of a large run.}
  \item{exclude}{optional character vector of species that never serve as benchmarks
    (species whose recording is known to be unusual, such as those surveyed on purpose in
    some periods).}
  \item{phi}{the target phi, from 0.50 to 0.95: the frequency-weighted mean frequency
    that every neighbourhood is rescaled to, so that neighbourhoods of different richness
    become comparable. It sets the level of all factors, not their ratios; keep the default
    unless the 98.5 percentile of the input phi (in \code{summary()}) is above it.}
  \item{benchmark}{the benchmark limit, from 0.08 to 0.5: the species of a neighbourhood
    whose rescaled rank (\code{rank_1} in \code{frequencies}) is below it are the
    benchmarks that measure a sample's recording effort. Larger values take more, and
    rarer, species as benchmarks.}
  \item{nearest}{how many nearest samples by distance are considered for each sample's
    neighbourhood; capped at the number of samples.}
  \item{neighbours}{how many of those, the most similar in species composition, form its
    neighbourhood; capped at the number of samples.}
  \item{sample, species, period, x, y}{the names of the columns that hold the sample, the
    species, the period and the coordinates (matched exactly) in \code{occurrences},
    \code{locations} and \code{training}.}
  \item{threads}{the most worker threads to use; \code{NULL}: one per processor. The
    results do not depend on it.}
  \item{min_records}{records below which a factor is flagged \code{few_records} and a
    species' trend is \code{insufficient} (as \option{--min-records} of
    \command{tfactor run}).}
  \item{frequencies}{\code{TRUE} to also return the \code{frequencies} table (one row per
    sample and species of its neighbourhood: large for large runs, and the slowest table to
    read back); \code{FALSE} (the default) leaves it out. The other tables do not change.}
  \item{period_order}{optional character vector: the periods in time order (every period
    of the data must be in it). Without it the period column gives the order: a factor's
    levels, \code{Date} and \code{POSIXct} in time (the slope per year, \code{POSIXct} by
    its day), numbers by value (the slope per unit), ISO date or year-month text in time,
    other text by byte order (the slope per position).}
  \item{cols}{optional list of the columns of single inputs, as
    \code{list(occurrences = c(sample = "site", period = "year"), locations = c(sample =
    "plot"))}; roles not named keep \code{sample}, \code{species}, \code{period},
    \code{x} and \code{y}.}
  \item{out}{optional path of a results folder that must not exist or be empty: the
    command's whole results folder is written there too (CSV files, \file{run.json},
    \file{report.html} and the engines' own files in \file{native/}), to be opened in a
    browser or read back with \code{\link{tf_read}}. Without it the run uses a temporary
    folder, removed afterwards.}
  \item{progress}{\code{TRUE} to show a progress bar on the console while the engine works.
    The default follows the option \code{tfactor.progress}, else shows the bar in
    interactive sessions only; \code{options(tfactor.progress = FALSE)} silences it.}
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
engine's stage and summary lines are kept in \code{log}; with \code{progress = TRUE} a
progress bar shows on the console. An interrupt (Ctrl-C) stops the run and leaves no
results folder behind. A run keeps no state: runs in one session are independent.

The numbers are those of the command: on the same data \code{tf_run} writes the same CSV
files byte for byte, and the tables are read back from them.
}
\value{
An object of class \code{tfactor_run}: a list of data frames (tibbles when
\code{occurrences} was a tibble and the tibble package is installed) and of the run's
settings and numbers.
\item{trend}{the time factors, one row per species and period:
  \describe{
    \item{\code{species}, \code{period}}{the species and the period.}
    \item{\code{tfactor}}{the time factor: how often the species was recorded in the period
      compared with what its neighbourhood frequencies and the recording effort lead one to
      expect. A factor twice another means the species was twice as likely to be found.
      Compare the factors of one species between periods.}
    \item{\code{st_dev}}{the standard deviation of the factor.}
    \item{\code{count}}{the number of samples where the species was recorded in the
      period.}
    \item{\code{spt}}{the same count with each sample weighted by its effort (samples of
      very low effort weigh less).}
    \item{\code{est}}{the weighted count expected at the fitted factor; it equals
      \code{spt} where the fit converged.}
    \item{\code{n_pos}}{the number of samples where the species could have been found in
      the period (a recording chance above 0).}
    \item{\code{n_098}}{the number of samples where its recording chance reached the cap
      of 0.98; many of them mean the factor rests on few informative samples.}
    \item{\code{flag}}{\code{NA} when the factor is sound, else \code{few_records}
      (\code{count} below \code{min_records}), \code{saturated} (recorded at every sample
      recorded in the period, or every chance at the cap) and/or \code{unstable}
      (\code{st_dev} above the factor), joined by \code{;}.}
  }}
\item{samples}{the neighbourhood of every sample, one row per sample:
  \describe{
    \item{\code{sample}}{the sample.}
    \item{\code{no_spp}}{the number of species recorded at the sample.}
    \item{\code{phi_in}}{phi of the neighbourhood before rescaling: the mean frequency of
      its species, each weighted by its own frequency. High in species-poor, uniform
      neighbourhoods.}
    \item{\code{alpha}}{the exponent \eqn{a} of the rescaling \eqn{1 - (1 - f)^a} that brings
      phi to the target (above 1 raises the frequencies, below 1 lowers them; shown at most
      999.99).}
    \item{\code{wgt_n2}}{the effective number of neighbours: \eqn{(\sum w)^2 / \sum w^2} of
      the neighbourhood's weights.}
    \item{\code{phi_out}}{phi after rescaling: the target, unless the rescaling did not
      converge.}
    \item{\code{spnum_in}}{the sum of the neighbourhood frequencies before rescaling (the
      expected number of species).}
    \item{\code{spnum_out}}{the same sum after rescaling.}
    \item{\code{iter}}{the passes the rescaling took; 101 when it did not converge.}
  }}
\item{effort}{the recording effort, one row per sample and period: \code{sample},
  \code{period} and \code{effort}, the share of the sample's benchmark species that were
  recorded there in the period (0: none, 1: all).}
\item{longterm}{the long-term trend, one row per species:
  \describe{
    \item{\code{species}}{the species.}
    \item{\code{periods}}{the number of periods in the fit (every period of the run).}
    \item{\code{slope}}{the least-squares slope of the factors on the period (per unit of
      the period's value where every period is a whole number, such as years; else per
      step from one period to the next).}
    \item{\code{slope_se}, \code{slope_p}}{its standard error and two-sided p-value
      (t-test on \code{periods} - 2 degrees of freedom).}
    \item{\code{change}}{the relative change from the first period to the last:
      (last - first) / first.}
    \item{\code{first}, \code{last}}{the factors of the first and the last period.}
    \item{\code{change_z}, \code{change_p}}{that change divided by its standard deviation,
      and its two-sided normal p-value.}
    \item{\code{trend}}{\code{"increase"} or \code{"decrease"} where the slope differs from
      0 at p < 0.05, else \code{"stable"}; \code{NA} where it cannot be computed (fewer than
      three periods, or no spread).}
    \item{\code{records}, \code{periods_used}}{the species' \code{count} summed over the
      periods, and the periods with a record. \code{trend} is \code{insufficient} where
      \code{records} is below \code{min_records}, fewer than 3 periods have records or fewer
      than 2 have no flag.}
  }
  Values that cannot be computed are \code{NA}.}
\item{periods}{the effort per period: \code{period}, \code{samples} (with records),
  \code{records}, \code{mean_effort}, \code{median_effort} (over those samples) and
  \code{benchmark_tfactor}, the mean factor of the benchmark species.}
\item{weights}{the neighbourhoods: \code{sample}, \code{neighbour} and \code{weight}, the
  weight of the neighbour in the sample's neighbourhood (by distance and similarity; the
  sample itself is one of its neighbours). Reusable as \code{weights} of a later run.}
\item{frequencies}{with \code{frequencies = TRUE}, one row per sample and species of its
  neighbourhood (else \code{NULL}):
  \describe{
    \item{\code{sample}, \code{species}}{the sample and the species.}
    \item{\code{pres}}{1 if the species was recorded at the sample itself, else 0.}
    \item{\code{freq}}{the neighbourhood frequency: the weighted share of the neighbours
      where the species was recorded (at most 0.99999).}
    \item{\code{freq_1}}{the rescaled frequency \eqn{1 - (1 - freq)^{alpha}}: the chance of
      finding the species at the sample with full effort.}
    \item{\code{sd_frq1}}{the standard deviation of \code{freq_1}.}
    \item{\code{rank}}{the species' rank in the neighbourhood, commonest first.}
    \item{\code{rank_1}}{the rescaled rank, \code{rank} / \code{spnum_out}; species below
      \code{benchmark} are the sample's benchmarks.}
  }}
\item{locations}{\code{sample}, \code{x}, \code{y} as read (\code{NULL} without
  locations).}
\item{settings}{the settings, as given and as used (\code{nearest_used},
  \code{neighbours_used}), the column names, where the inputs came from and \code{out}.}
\item{numbers}{the actual numbers of the trend engine (\code{samples}, \code{species},
  \code{periods}, \code{records}, \code{weights}, \code{exclusions}: species excluded from
  the benchmarks), the counts of the cleaning step (\code{cleaning}), the 98.5 percentile
  of the input phi with the target and its warning (\code{phi}), the seconds in all and per
  stage.}
\item{log}{the engine's console lines; the last names the results folder when \code{out}
  is given.}
Sample, species and period columns come back in the class they went in with: character,
integer, numeric, \code{Date}, or factor with its levels (levels that only the results
hold are added at the end). The engine orders names as text; names that come back as
numbers or dates are put in their own order. Columns read from files come back as
character, periods converted as \code{read.csv} converts them.
}
\seealso{
\code{\link{tf_read}} to read a results folder back, \code{\link{summary.tfactor_run}},
\code{\link{plot.tfactor_run}}, \code{\link{tfactor_example}}; \code{vignette("tfactor")};
\code{\link{tfactor-package}} for the method.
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
