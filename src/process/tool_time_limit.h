#pragma once

#include <chrono>

namespace brenvik {

// How long one tool may run before it is ended. Whole hours, because the log states the limit
// in hours.
inline constexpr std::chrono::hours TOOL_TIME_LIMIT{1};

} // namespace brenvik
