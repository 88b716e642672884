#pragma once

#include <string>
#include <vector>

// Summaries of repeated figures: benchmarks report the median with the
// spread beside it, never a single run.

namespace ostrel::bench {

// The q-quantile (0..1) of the values, interpolated between neighbours; 0
// for no values.
double Quantile(std::vector<double> values, double q);

double Median(const std::vector<double>& values);

struct Spread {
    double median = 0.0;
    double min = 0.0;
    double max = 0.0;
};

Spread Summarise(const std::vector<double>& values);

// "median [low-high]", the low and high quantiles given, with `format` (a
// printf conversion for one double) for each number.
std::string MedianAndRange(const std::vector<double>& values, double lowQ, double highQ,
                           const char* format);

// MedianAndRange over the whole range, of the values that are not NaN (NaN
// marks a run that failed), with `unit` after it; "-" when none is left.
std::string MeasuredRange(const std::vector<double>& values, const char* format,
                          const char* unit = "");

// The values, each multiplied by `factor` (to change units).
std::vector<double> Scaled(std::vector<double> values, double factor);

}  // namespace ostrel::bench
