#pragma once

#include "process/output_lock.h"
#include "process/process_runner.h"
#include "tools/commands.h"

#include <chrono>
#include <functional>
#include <string>

namespace brenvik {

// Runs one argument vector to its end within a time limit, holding the output's lock for as
// long as the tool's pipes are open. The window runs tools through this, so that tests can
// put a failing runner in its place.
using ProcessRunner = std::function<ProcessResult(const ArgumentVector&, std::chrono::milliseconds,
                                                  const OutputLock&)>;
ProcessResult run_tool_process(const ArgumentVector& cmd, std::chrono::milliseconds time_limit,
                               const OutputLock& held);

// The runner that starts the output reader at `reader` with each run, so that a tool
// finishes its work however the program ends.
ProcessRunner tool_runner_with_reader(std::string reader);

} // namespace brenvik
