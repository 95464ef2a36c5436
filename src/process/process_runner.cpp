#include "process/process_runner.h"

#include "process/deadline.h"
#include "process/process_spawn.h"

#include <exception>
#include <new>

namespace brenvik {

ProcessResult run_process(const std::vector<std::string>& argv,
                          std::chrono::milliseconds time_limit, ChunkAppender append,
                          const OutputLock& held, const std::optional<std::string>& reader,
                          std::string_view session_reason) {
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
    return spawn_and_collect(argv, deadline_after(time_limit), append, held, reader,
                             session_reason);
}

void append_chunk(std::string& collected, std::string_view chunk) {
    collected.append(chunk);
}

std::string current_exception_text() noexcept {
    // Short enough to need no allocation, which may be what just failed.
    constexpr const char* unknown = "Unknown failure";
    try {
        // Rethrowing recovers the exception's type; with none being handled, this would terminate
        // the program.
        throw;
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& failure) {
        // Copying the text can itself throw, which must not escape a noexcept function.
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
