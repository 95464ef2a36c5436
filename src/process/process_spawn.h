#pragma once

#include "process/process_runner.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Starting tools, as each platform does it: the platform's half of run_process, and what a
// program sets up once before it starts any.
namespace brenvik {

// Starts the child and collects what it writes until both pipes are at their end and the
// child has exited, or kills the child at `deadline`. With a `reader`, the output reader is
// started for the run first (OutputHandover). run_process has already refused what no
// platform can start: `argv` is not empty and none of its elements holds a NUL byte.
ProcessResult spawn_and_collect(const std::vector<std::string>& argv,
                                std::chrono::steady_clock::time_point deadline,
                                ChunkAppender append, const OutputLock& held,
                                const std::optional<std::string>& reader,
                                std::string_view session_reason);

// Puts back what a launcher may have changed that running tools relies on (POSIX: a
// SIGCHLD set to be ignored would make every child vanish unreaped, its status lost).
// Call first thing in main, before any thread exists.
void prepare_process_for_tools();

} // namespace brenvik
