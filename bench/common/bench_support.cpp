/*
 * Turns clock readings into milliseconds, condenses samples into a median and prints the verdict
 * on a target. The two report functions return the same verdict they print, so a caller can build
 * its exit code from it.
 */
#include "bench_support.h"

#include <algorithm>
#include <cstdio>

namespace brenvik::bench {

double milliseconds_between(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// The vector is taken by value, so sorting leaves the caller's samples in the order taken. For 4,
// 1, 3, 2 the sorted middle pair is 2 and 3, giving 2.5.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

std::string samples_text(const std::vector<double>& values) {
    std::string text;
    for (const double value : values) {
        char number[32];
        std::snprintf(number, sizeof number, "%s%.1f", text.empty() ? "" : " ", value);
        text += number;
    }
    return text;
}

bool report_ratio(const std::string& what, double measured, double baseline, double target,
                  const std::string& unit) {
    // A baseline of zero, such as the median of no samples, prints ratio 0 yet counts as missed.
    const double ratio = baseline > 0.0 ? measured / baseline : 0.0;
    const bool met = baseline > 0.0 && ratio <= target;
    std::printf("%s: %.1f %s against %.1f %s, ratio %.3f (target at most %.2f): %s\n", what.c_str(),
                measured, unit.c_str(), baseline, unit.c_str(), ratio, target,
                met ? "met" : "MISSED");
    return met;
}

bool report_limit(const std::string& what, double measured, double limit, const std::string& unit) {
    // A value equal to the limit misses, whereas a ratio equal to its target is met.
    const bool met = measured < limit;
    std::printf("%s: %.1f %s (target under %.0f %s): %s\n", what.c_str(), measured, unit.c_str(),
                limit, unit.c_str(), met ? "met" : "MISSED");
    return met;
}

} // namespace brenvik::bench
