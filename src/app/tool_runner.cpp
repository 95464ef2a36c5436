/*
 * Adapts run_process to the ProcessRunner signature, passing append_chunk with and without an
 * output reader.
 */
#include "app/tool_runner.h"

#include <optional>
#include <utility>

namespace brenvik {

ProcessResult run_tool_process(const ArgumentVector& cmd, std::chrono::milliseconds time_limit,
                               const OutputLock& held) {
    return run_process(cmd, time_limit, append_chunk, held);
}

ProcessRunner tool_runner_with_reader(std::string reader) {
    // The closure owns the path, so the runner may outlive the caller's string. Even an empty path
    // counts as a reader given.
    return [reader = std::optional<std::string>(std::move(reader))](
               const ArgumentVector& cmd, std::chrono::milliseconds time_limit,
               const OutputLock& held) {
        return run_process(cmd, time_limit, append_chunk, held, reader);
    };
}

} // namespace brenvik
