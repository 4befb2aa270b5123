// Effort diagnostics of a run: per period the samples recorded, the records, the sampling
// effort and the mean time factor of the benchmark species (which the method assumes
// stable on average), the warnings they call for, and the advice of the phi warning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/records.h"

namespace tf {

// One row of periods.csv.
struct PeriodStats {
  std::string period;
  int64_t samples = 0;         // samples with records in the period
  int64_t records = 0;         // records in the period
  std::optional<double> mean_effort, median_effort;  // over the samples with records
  std::optional<double> benchmark_tfactor;  // mean factor of the benchmark species, each
                                            // weighted by the samples it is a benchmark at
};

// The records of each period at each sample, counted before the records are let go: the
// (period, sample) cells that have records, as t x nsa + i ascending, and their records.
struct PeriodRecords {
  size_t nsa = 0;
  std::vector<uint64_t> cell;
  std::vector<uint32_t> n;
};
// cell: period x nsa + sample of every record, nsa samples.
PeriodRecords period_records(size_t nsa, std::vector<uint64_t> cell);

// nsa samples, the periods' labels; pr: the records by period and sample (those of samples
// from nsa on left out); sampef: period x sample (row t); bench: per species, the samples at
// which it is a benchmark; tf: species x period (row j), the factors.
std::vector<PeriodStats> period_stats(const std::vector<std::string>& periods, size_t nsa,
                                      const PeriodRecords& pr, const std::vector<float>& sampef,
                                      const std::vector<int32_t>& bench,
                                      const std::vector<float>& tf);

// The header and rows of periods.csv.
void write_periods(tk::Out& o, const std::vector<PeriodStats>& p);

// Mean effort or samples recorded changing by more than this factor between the first and
// the last period, or the benchmark species' mean factor by more than benchmark_drift.
inline constexpr double effort_factor = 1.5, benchmark_drift = 0.2;

// The warnings on the effort of the first and last period, one line each; none when the
// effort is even enough.
std::vector<std::string> effort_warnings(const std::vector<PeriodStats>& p);

// The phi warning, when the target is below the 98.5 percentile of input phi: what the
// percentile is, the target that would clear it and whether that target is allowed.
// Empty when the target is not below it.
std::string phi_warning(float pct, float target);

// The one-line verdict of a validation on its rates for all species (empty where there was
// nothing to count): false-trend rate up to 0.10 trusted, up to 0.25 with care, above that
// unreliable.
std::string validation_verdict(int replicates, std::optional<double> false_trend,
                               std::optional<double> false_decline,
                               std::optional<double> false_increase,
                               std::optional<double> power_decline,
                               std::optional<double> power_increase);

}  // namespace tf
