/*
 * Turns a time limit into a steady-clock moment and that moment back into remaining milliseconds.
 */
#include "process/deadline.h"

#include <algorithm>

namespace brenvik {

using Clock = std::chrono::steady_clock;

Clock::time_point deadline_after(std::chrono::milliseconds time_limit) {
    const Clock::time_point now = Clock::now();
    // Rounded down to whole milliseconds, so that adding all of `room` cannot pass the clock's
    // last moment.
    const auto room = std::chrono::floor<std::chrono::milliseconds>(Clock::time_point::max() - now);
    return now + std::clamp(time_limit, std::chrono::milliseconds::zero(), room);
}

std::chrono::milliseconds time_left(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(left, std::chrono::milliseconds::zero());
}

} // namespace brenvik
