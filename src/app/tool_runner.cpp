#include "app/tool_runner.h"

namespace brenvik {

ProcessResult run_tool_process(const ArgumentVector& cmd, std::chrono::milliseconds time_limit,
                               const OutputLock& held) {
    return run_process(cmd, time_limit, append_chunk, held);
}

} // namespace brenvik
