#pragma once

#include "process/process_runner.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The platform's half of run_process, which each platform's runner defines.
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

} // namespace brenvik
