#pragma once

#include <chrono>

// The time arithmetic of a run's time limit, shared by the runner's front and its platform halves.
namespace brenvik {

// The moment `time_limit` from now. A limit too large for the clock ends at the clock's
// last moment rather than wrapping into the past, and a negative one ends at once.
std::chrono::steady_clock::time_point deadline_after(std::chrono::milliseconds time_limit);

// What is left until `deadline`, rounded up, so that a wait that long never wakes before it;
// zero once it has passed.
std::chrono::milliseconds time_left(std::chrono::steady_clock::time_point deadline);

} // namespace brenvik
