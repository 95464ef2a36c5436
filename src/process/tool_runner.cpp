/*
 * Two ways into run_process, both passing on append_chunk and the hold's lock; only the runner
 * with a reader also hands over the reader's path and the session reason.
 */
#include "process/tool_runner.h"

#include <optional>
#include <utility>

namespace brenvik {

ProcessResult run_tool_process(const std::vector<std::string>& cmd,
                               std::chrono::milliseconds time_limit, const OutputHold& hold) {
    return run_process(cmd, time_limit, append_chunk, hold.lock);
}

ProcessRunner tool_runner_with_reader(std::string reader) {
    // Wrapped once here, so every run passes the same captured optional.
    return [reader = std::optional<std::string>(std::move(reader))](
               const std::vector<std::string>& cmd, std::chrono::milliseconds time_limit,
               const OutputHold& hold) {
        return run_process(cmd, time_limit, append_chunk, hold.lock, reader, hold.session_reason);
    };
}

} // namespace brenvik
