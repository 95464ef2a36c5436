#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string_view>

namespace brenvik {

// One end that a run reads: a tool's pipe, the output reader's lifeline, the notice of a
// tool's exit. Each chunk read goes to `take`, if any, which must not throw; once every writer has
// closed it, or reading it failed, it is no longer `open`, and `at_end` tells which. The end does
// not block: a read that finds nothing because another reader of the same pipe took it first must
// not wait.
struct ReadEnd {
    int fd = -1;
    std::function<void(std::string_view)> take = {};
    bool open = true;
    bool at_end = false;
};

// Waits until one of the open `ends` (four at the most) can be read or `deadline` has passed,
// and reads once from each that can. Gives 0, ETIMEDOUT once the deadline has passed, or the
// error of poll or of a read (the end it failed on is then closed to further reading).
int read_ready_ends(std::span<ReadEnd* const> ends, std::chrono::steady_clock::time_point deadline);

} // namespace brenvik
