#include "tools/process_runner.h"

#include "tools/process_spawn.h"

#include <algorithm>
#include <exception>
#include <new>

namespace brenvik {

namespace {

using Clock = std::chrono::steady_clock;

// A limit too large for the clock ends at the clock's last moment rather than wrapping
// into the past, and a negative one ends at once.
Clock::time_point deadline_after(std::chrono::milliseconds time_limit) {
    const Clock::time_point now = Clock::now();
    const auto room = std::chrono::floor<std::chrono::milliseconds>(Clock::time_point::max() - now);
    return now + std::clamp(time_limit, std::chrono::milliseconds::zero(), room);
}

} // namespace

ProcessResult run_process(const std::vector<std::string>& argv,
                          std::chrono::milliseconds time_limit, ChunkAppender append,
                          const OutputLock& held) {
    if (argv.empty()) {
        return ProcessFailure{ProcessFailure::Kind::Other, "No command was given."};
    }
    for (const std::string& argument : argv) {
        if (argument.find('\0') != std::string::npos) {
            return ProcessFailure{ProcessFailure::Kind::Other,
                                  "An argument contains a NUL character."};
        }
    }
    // The time limit covers starting the child as well.
    return spawn_and_collect(argv, deadline_after(time_limit), append, held);
}

std::chrono::milliseconds time_left(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(left, std::chrono::milliseconds::zero());
}

void append_chunk(std::string& collected, std::string_view chunk) {
    collected.append(chunk);
}

std::string current_exception_text() noexcept {
    // Short enough to need no allocation, which may be what just failed.
    constexpr const char* unknown = "Unknown failure";
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& failure) {
        try {
            const std::string text = failure.what();
            return text.empty() ? unknown : text;
        } catch (...) {
            return unknown;
        }
    } catch (...) {
        return unknown;
    }
}

} // namespace brenvik
