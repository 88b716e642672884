/*
 * Every summary here rests on Quantile, which sorts its own copy, so the caller's order survives
 * and each figure costs another sort.
 */
#include "support/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

namespace ostrel::bench {

double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    // Four values with q 0.5 give at 1.5, so below is 1, above 2 and part 0.5: the mean of the
    // middle two. A q outside 0..1 would index past the vector.
    const double at = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    // At q 1 below is already the last index, so above must stop there too.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    const double part = at - static_cast<double>(below);
    return values[below] * (1.0 - part) + values[above] * part;
}

double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }

Spread Summarise(const std::vector<double>& values) {
    return {Median(values), Quantile(values, 0.0), Quantile(values, 1.0)};
}

std::string MedianAndRange(const std::vector<double>& values, double lowQ, double highQ,
                           const char* format) {
    // snprintf cuts any number longer than 31 characters.
    char median[32], low[32], high[32];
    std::snprintf(median, sizeof median, format, Median(values));
    std::snprintf(low, sizeof low, format, Quantile(values, lowQ));
    std::snprintf(high, sizeof high, format, Quantile(values, highQ));
    return std::string(median) + " [" + low + "-" + high + "]";
}

std::string MeasuredRange(const std::vector<double>& values, const char* format, const char* unit) {
    // NaN has to go before Quantile sorts, since it breaks the ordering std::sort requires.
    std::vector<double> kept;
    for (double v : values) {
        if (!std::isnan(v)) kept.push_back(v);
    }
    // The + binds tighter than ?:, so the dash carries no unit.
    return kept.empty() ? "-" : MedianAndRange(kept, 0.0, 1.0, format) + unit;
}

std::vector<double> Scaled(std::vector<double> values, double factor) {
    for (double& v : values) v *= factor;
    return values;
}

}  // namespace ostrel::bench
