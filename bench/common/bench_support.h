#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace brenvik::bench {

using Clock = std::chrono::steady_clock;

// Exit codes of every benchmark program.
inline constexpr int TARGET_MET = 0;
inline constexpr int TARGET_MISSED = 1;
inline constexpr int SETUP_FAILED = 2;

double milliseconds_between(Clock::time_point start, Clock::time_point end);
double median(std::vector<double> values);

// "12.3 14.0 11.9": the samples in the order they were taken.
std::string samples_text(const std::vector<double>& values);

// Prints the comparison of `measured` with `baseline` and whether measured / baseline is at
// most `target`; returns whether it is.
bool report_ratio(const std::string& what, double measured, double baseline, double target,
                  const std::string& unit);

// Prints `measured` against an absolute limit; returns whether it is below.
bool report_limit(const std::string& what, double measured, double limit, const std::string& unit);

} // namespace brenvik::bench
